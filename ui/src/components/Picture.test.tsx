import { act, fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Avatar } from './Avatar';
import { Picture, PICTURE_WAIT_MS } from './Picture';

const stand = <span className="stand-in">Q</span>;
const shown = () => [document.querySelector('img')?.getAttribute('src') ?? null, document.querySelector('.stand-in')?.textContent ?? null];

describe('pictures from outside services', () => {
  it('a picture that does not load gives its place to the stand-in; another address is tried afresh', () => {
    const view = render(<Picture src="https://cdn.modrinth.com/a.png" alt="" fallback={stand} />);
    expect(shown()).toEqual(['https://cdn.modrinth.com/a.png', null]);
    fireEvent.error(document.querySelector('img')!);
    expect(shown()).toEqual([null, 'Q']);
    view.rerender(<Picture src="https://cdn.modrinth.com/b.png" alt="" fallback={stand} />);
    expect(shown()).toEqual(['https://cdn.modrinth.com/b.png', null]);
    view.rerender(<Picture src={null} alt="" fallback={stand} />);
    expect(shown()).toEqual([null, 'Q']);
  });

  it('a picture whose request never answers gives way to its stand-in after a while; one that loaded stays', () => {
    vi.useFakeTimers();
    try {
      const view = render(<Picture src="https://cdn.modrinth.com/silent.png" alt="" fallback={stand} />);
      act(() => void vi.advanceTimersByTime(PICTURE_WAIT_MS - 1));
      expect(shown()).toEqual(['https://cdn.modrinth.com/silent.png', null]);
      act(() => void vi.advanceTimersByTime(1));
      expect(shown()).toEqual([null, 'Q']);

      view.rerender(<Picture src="https://cdn.modrinth.com/quick.png" alt="" fallback={stand} />);
      fireEvent.load(document.querySelector('img')!);
      act(() => void vi.advanceTimersByTime(PICTURE_WAIT_MS * 2));
      expect(shown()).toEqual(['https://cdn.modrinth.com/quick.png', null]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a head names its player in the stand-in as it did in the picture', () => {
    render(<Avatar className="sw-head" src="https://mc-heads.net/avatar/x/32" name="steve" size={22} label="steve" />);
    const img = document.querySelector('img')!;
    expect([img.alt, img.title]).toEqual(['steve', 'steve']);
    fireEvent.error(img);
    const initial = document.querySelector('.sw-head.avatar-initial')!;
    expect([initial.textContent, initial.getAttribute('role'), initial.getAttribute('aria-label'), initial.getAttribute('title')]).toEqual([
      'S',
      'img',
      'steve',
      'steve',
    ]);
  });
});
