import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountStore } from '../../lib/types';
import { coreFailure, deferred } from '../../test/fakeBridge';
import { makePng } from '../../test/png';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
// jsdom has no WebGL; the 3D viewer is tested in chromium.
vi.mock('./SkinPreview3D', () => ({ SkinPreview3D: () => <canvas className="skin3d-canvas" /> }));
const { SkinPage } = await import('./SkinPage');
const { base64Of, checkSkinFile, hasPngEnd, hasPngSignature } = await import('./skinRules');

const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0xff, 0xd9]);

// jsdom decodes no images. The stand-in is as lenient as a browser: it reads
// the size from the header and draws a cut-off file as far as it goes.
async function decodeStandIn(dataUrl: string) {
  const bytes = Buffer.from(base64Of(dataUrl), 'base64');
  if (bytes.length < 24) return null;
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

const file = (bytes: Buffer, name: string, type: string) => new File([new Uint8Array(bytes)], name, { type });

describe('file checks', () => {
  const full = makePng(64, 64);
  it.each([
    ['64×64 PNG', file(full, 'a.png', 'image/png'), null],
    ['64×32 PNG (old layout)', file(makePng(64, 32), 'b.png', 'image/png'), null],
    ['32×32 PNG', file(makePng(32, 32), 'c.png', 'image/png'), 'Skin muss 64×64 (oder 64×32) sein, dein PNG ist 32×32.'],
    ['128×128 PNG', file(makePng(128, 128), 'd.png', 'image/png'), 'Skin muss 64×64 (oder 64×32) sein, dein PNG ist 128×128.'],
    ['JPEG named .png', file(jpeg, 'e.png', 'image/png'), 'Konnte das PNG nicht laden.'],
    ['JPEG as JPEG', file(jpeg, 'f.jpg', 'image/jpeg'), 'Bitte eine .png Datei wählen.'],
    ['truncated PNG', file(full.subarray(0, 60), 'g.png', 'image/png'), 'Konnte das PNG nicht laden.'],
    ['PNG cut before its end', file(full.subarray(0, full.length - 1), 'g2.png', 'image/png'), 'Konnte das PNG nicht laden.'],
    ['text named .png', file(Buffer.from('hello'), 'h.png', 'image/png'), 'Konnte das PNG nicht laden.'],
  ])('%s', async (_name, f, error) => {
    const result = await checkSkinFile(f, decodeStandIn);
    if (error === null) {
      expect(result.ok).toBe(true);
      if (result.ok) {
        expect(result.skin.b64).toBe(Buffer.from(await f.arrayBuffer()).toString('base64'));
        expect(result.skin.dataUrl).toBe(`data:image/png;base64,${result.skin.b64}`);
        expect(result.skin.name).toBe(f.name);
      }
    } else {
      expect(result).toEqual({ ok: false, error });
    }
  });

  it('takes everything after the first comma as Base64', () => {
    expect(base64Of('data:image/png;base64,AAA,BBB')).toBe('AAA,BBB');
    expect(base64Of('noheader')).toBe('noheader');
    expect(hasPngSignature(full.toString('base64'))).toBe(true);
    expect(hasPngSignature('not base64!')).toBe(false);
    for (let cut = 0; cut < 4; cut++) expect(hasPngEnd(Buffer.concat([Buffer.alloc(cut), full]).toString('base64'))).toBe(true);
    expect(hasPngEnd(full.subarray(0, full.length - 1).toString('base64'))).toBe(false);
  });
});

const store: AccountStore = { accounts: [{ uuid: 'u-1', username: 'Steve' }], active_uuid: 'u-1' };

beforeEach(() => {
  fake.reset();
  fake.answers.skin_current = { url: 'https://textures.example/a', variant: 'slim' };
  fake.answers.skin_upload = null;
  fake.answers.skin_reset = null;
});

async function show(accounts: AccountStore = store) {
  render(<SkinPage accounts={accounts} />);
  await act(async () => {});
}

/** The reset button, then "Zurücksetzen" in its question. */
async function resetAgreed() {
  fireEvent.click(screen.getByRole('button', { name: 'Auf Default zurücksetzen' }));
  const question = screen.getByRole('dialog', { name: 'Skin wirklich auf Default (Steve) zurücksetzen?' });
  await act(async () => void fireEvent.click(within(question).getByRole('button', { name: 'Zurücksetzen' })));
}

describe('page', () => {
  it('without an account shows only the title and the hint', async () => {
    await show({ accounts: [], active_uuid: null });
    expect(document.querySelector('.page')!.textContent).toBe('SkinDu musst eingeloggt sein um deinen Skin zu ändern.');
    expect(fake.commands()).toEqual([]);
  });

  it('takes the stored variant, refuses a bad file and keeps nothing pending', async () => {
    await show();
    // The header as on every other page: the title above its hint.
    expect(document.querySelector('.skin-page > .page-header h1')!.textContent).toBe('Skin');
    expect(document.querySelector('.skin-page > .page-header .hint')!.textContent).toBe(
      'Lade einen Skin direkt zu Mojang hoch. Funktioniert für alle Microsoft-Accounts.',
    );
    expect(fake.calls).toEqual([{ command: 'skin_current', args: { uuid: 'u-1' } }]);
    expect(document.querySelector('.variant-pill')!.textContent).toBe('Slim (Alex)');
    expect(document.querySelector('.variant-btn.active')!.textContent).toContain('Slim');
    const input = document.querySelector('input[type=file]') as HTMLInputElement;
    expect(input.accept).toBe('image/png');
    await act(async () => void fireEvent.change(input, { target: { files: [file(jpeg, 'x.jpg', 'image/jpeg')] } }));
    expect(document.querySelector('.alert.error')!.textContent).toBe('Bitte eine .png Datei wählen.');
    expect((screen.getByRole('button', { name: 'Skin hochladen' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('reset asks first in the page\'s own dialog; declining sends nothing, agreeing resets and reads the skin again', async () => {
    const confirm = vi.spyOn(window, 'confirm');
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Auf Default zurücksetzen' }));
    const question = screen.getByRole('dialog', { name: 'Skin wirklich auf Default (Steve) zurücksetzen?' });
    fireEvent.click(within(question).getByRole('button', { name: 'Abbrechen' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.commands()).toEqual(['skin_current']);
    fake.answers.skin_current = null;
    await resetAgreed();
    expect(fake.commands()).toEqual(['skin_current', 'skin_reset', 'skin_current']);
    expect(confirm).not.toHaveBeenCalled();
    expect(document.querySelector('.alert.ok')!.textContent).toBe('Skin auf Default zurückgesetzt.');
    expect(document.querySelector('.variant-pill')!.textContent).toBe('Classic (Steve)');
  });

  it('says when the current skin cannot be read', async () => {
    fake.answers.skin_current = () => {
      throw coreFailure('connection_refused', { host: 'sessionserver.mojang.com' });
    };
    await show();
    expect(screen.getByRole('alert').textContent).toBe('Aktueller Skin konnte nicht geladen werden: Mojang ist nicht erreichbar.');
  });

  it('shows a failed reset after its lead under the reset button, the refusal by its status and a text without cause as text', async () => {
    fake.answers.skin_reset = () => {
      throw 'Skin-Reset fehlgeschlagen (401): <b>nope</b>';
    };
    await show();
    await resetAgreed();
    const line = document.querySelector('.alert.error')!;
    expect(line.textContent).toBe('Skin-Reset fehlgeschlagen: Skin-Reset fehlgeschlagen (401): <b>nope</b>');
    expect(document.querySelector('.alert.error b')).toBeNull();
    // In the card of the current skin, right after its button: where the player looks.
    expect(line.previousElementSibling!.textContent).toBe('Auf Default zurücksetzen');

    // The service's refusal as the core sends it: its status, never its raw JSON answer.
    fake.answers.skin_reset = () => {
      throw coreFailure(
        'http_status',
        { host: 'api.minecraftservices.com', status: 401, path: '/minecraft/profile/skins/active' },
        'Skin-Reset fehlgeschlagen (401 Unauthorized): {"path":"/minecraft/profile/skins/active"}',
      );
    };
    await resetAgreed();
    expect(document.querySelector('.alert.error')!.textContent).toBe(
      'Skin-Reset fehlgeschlagen: Mojang nimmt die Anmeldung nicht mehr an (HTTP 401). Bitte melde dich neu an.',
    );
  });

  it('another account starts afresh and a late answer for the previous one is dropped', async () => {
    const first = deferred();
    fake.answers.skin_current = (args: Record<string, unknown>) =>
      args.uuid === 'u-1' ? first.promise : { url: 'https://textures.example/b', variant: 'slim' };
    const two: AccountStore = { accounts: [...store.accounts, { uuid: 'u-2', username: 'Alex' }], active_uuid: 'u-1' };
    const view = render(<SkinPage accounts={two} />);
    const input = () => document.querySelector('input[type=file]') as HTMLInputElement;
    await act(async () => void fireEvent.change(input(), { target: { files: [file(jpeg, 'x.jpg', 'image/jpeg')] } }));
    expect(document.querySelector('.alert.error')).not.toBeNull();

    view.rerender(<SkinPage accounts={{ ...two, active_uuid: 'u-2' }} />);
    await act(async () => {});
    expect(document.querySelector('.alert.error')).toBeNull();
    expect(document.querySelector('.username')!.textContent).toBe('Alex');
    expect(document.querySelector('.variant-pill')!.textContent).toBe('Slim (Alex)');
    await act(async () => first.resolve({ url: 'https://textures.example/a', variant: 'classic' }));
    expect(document.querySelector('.variant-pill')!.textContent).toBe('Slim (Alex)');
    expect(fake.calls.map((c) => c.args.uuid)).toEqual(['u-1', 'u-2']);
  });
});
