// Checking a chosen skin file before it is offered for upload.
import * as t from './texts';

export interface PendingSkin {
  dataUrl: string;
  b64: string;
  name: string;
}

export type SkinCheck = { ok: true; skin: PendingSkin } | { ok: false; error: string };

/** The Base64 part of a data URL: everything after the first comma, or the whole text without one. */
export function base64Of(dataUrl: string): string {
  const comma = dataUrl.indexOf(',');
  return comma < 0 ? dataUrl : dataUrl.slice(comma + 1);
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** True when the Base64 text begins with the eight bytes every PNG file begins with. */
export function hasPngSignature(b64: string): boolean {
  try {
    const head = atob(b64.slice(0, 12));
    return PNG_SIGNATURE.every((byte, i) => head.charCodeAt(i) === byte);
  } catch {
    return false;
  }
}

const PNG_END = [0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82];

/**
 * True when the Base64 text ends with the empty IEND chunk that closes every
 * complete PNG. Browsers draw a cut-off PNG as far as it goes, so decoding alone
 * does not catch a truncated file.
 */
export function hasPngEnd(b64: string): boolean {
  try {
    // Whole Base64 groups from the end: the last 24 characters hold at least the last 16 bytes.
    const tail = atob(b64.length % 4 === 0 ? b64.slice(-24) : b64);
    const end = tail.slice(-PNG_END.length);
    return end.length === PNG_END.length && PNG_END.every((byte, i) => end.charCodeAt(i) === byte);
  } catch {
    return false;
  }
}

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

/** Decodes an image; resolves with its size, or null when it cannot be decoded. */
export function decodeImage(src: string): Promise<{ width: number; height: number } | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight });
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

/**
 * The checks in order: a PNG media type, a readable file that really is a
 * complete PNG and decodes, and the skin sizes 64×64 or 64×32.
 */
export async function checkSkinFile(file: File, decode = decodeImage, read = readAsDataUrl): Promise<SkinCheck> {
  if (!file.type.includes('png')) return { ok: false, error: t.notPng };
  let dataUrl: string;
  try {
    dataUrl = await read(file);
  } catch {
    return { ok: false, error: t.notDecodable };
  }
  const b64 = base64Of(dataUrl);
  const size = hasPngSignature(b64) && hasPngEnd(b64) ? await decode(dataUrl) : null;
  if (!size) return { ok: false, error: t.notDecodable };
  const { width, height } = size;
  if (!(width === 64 && (height === 64 || height === 32))) return { ok: false, error: t.wrongSize(width, height) };
  return { ok: true, skin: { dataUrl, b64, name: file.name } };
}

/** Fixed once when the page's script loads. */
export function probeWebGL(): boolean {
  try {
    const canvas = document.createElement('canvas');
    return !!(canvas.getContext('webgl2') ?? canvas.getContext('webgl'));
  } catch {
    return false;
  }
}
