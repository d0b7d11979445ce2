import { describe, expect, it } from 'vitest';
import {
  EMOJIS_KEY,
  FAVORITES_KEY,
  instanceEmoji,
  instanceGradient,
  instanceGradients,
  instanceIconText,
  isFavorite,
  readFavorites,
  setInstanceEmoji,
  toggleFavorite,
} from './marks';

describe('instanceGradient', () => {
  it.each([
    ['', 0], // h = 0
    ['a', 1], // h = 97
    ['ab', 3], // h = 3105
    ['4nagM9l', 2], // h = -2^31, whose magnitude does not fit 32 bits
    ['demo-quarn', null],
  ])('%j picks its table entry', (id, index) => {
    const g = instanceGradient(id);
    expect(instanceGradients).toContain(g);
    if (index !== null) expect(g).toBe(instanceGradients[index]);
  });

  it('wraps the hash to 32 bits like the reference hash', () => {
    // A long id overflows many times; the reference value is computed with explicit wrapping.
    const id = 'f47ac10b-58cc-4372-a567-0e02b2c3d479';
    let h = 0;
    for (const ch of id) h = Number(BigInt.asIntN(32, BigInt(h) * 31n + BigInt(ch.charCodeAt(0))));
    expect(instanceGradient(id)).toBe(instanceGradients[Math.abs(h) % 6]);
  });
});

describe('favourites', () => {
  it('toggles, keeps the marking order and answers whether it added', () => {
    expect(toggleFavorite('b')).toBe(true);
    expect(toggleFavorite('a')).toBe(true);
    expect(localStorage.getItem(FAVORITES_KEY)).toBe('["b","a"]');
    expect(isFavorite('a')).toBe(true);
    expect(toggleFavorite('b')).toBe(false);
    expect(readFavorites()).toEqual(['a']);
  });

  it.each(['not json', '{"a":1}', '5'])('reads %j as no favourites and overwrites it on the next change', (stored) => {
    localStorage.setItem(FAVORITES_KEY, stored);
    expect(readFavorites()).toEqual([]);
    toggleFavorite('x');
    expect(localStorage.getItem(FAVORITES_KEY)).toBe('["x"]');
  });
});

describe('emoji marks and the icon rule', () => {
  it('sets, replaces and removes an icon; the tile falls back to the upper-cased first character', () => {
    const inst = { id: 'i1', name: 'mein Pack' };
    expect(instanceIconText(inst)).toBe('M');
    setInstanceEmoji('i1', '🐉');
    setInstanceEmoji('i2', '🔥');
    expect(instanceEmoji('i1')).toBe('🐉');
    expect(instanceIconText(inst)).toBe('🐉');
    setInstanceEmoji('i1', null);
    expect(JSON.parse(localStorage.getItem(EMOJIS_KEY)!)).toEqual({ i2: '🔥' });
    setInstanceEmoji('i2', '');
    expect(instanceEmoji('i2')).toBeNull();
    // A name that starts with an emoji keeps the whole character, not half of it.
    expect(instanceIconText({ id: 'x', name: '🚀 Rakete' })).toBe('🚀');
    expect(instanceIconText({ id: 'x', name: '' })).toBe('');
  });

  it('reads an unreadable store as no icons', () => {
    localStorage.setItem(EMOJIS_KEY, '{oops');
    expect(instanceEmoji('i1')).toBeNull();
    localStorage.setItem(EMOJIS_KEY, '["🐉"]');
    expect(instanceEmoji('0')).toBeNull();
  });
});
