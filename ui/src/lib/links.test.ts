import { act } from '@testing-library/react';
import { expect, it, vi } from 'vitest';

const fake = await vi.hoisted(async () => (await import('../test/fakeBridge')).installFakeBridge());
const { openExternal } = await import('./links');
const { noticeTexts } = await import('../test/notices');

it('opens only https addresses through the shell and names a refusal', async () => {
  const opened: string[] = [];
  fake.bridge.openUrl = async (url: string) => {
    opened.push(url);
    throw 'Url not allowed';
  };
  openExternal('javascript:alert(1)');
  openExternal('https://modrinth.com/mod/sodium');
  await act(async () => {});
  expect(opened).toEqual(['https://modrinth.com/mod/sodium']);
  expect(noticeTexts()).toEqual(['Adresse konnte nicht geöffnet werden: Url not allowed']);
});
