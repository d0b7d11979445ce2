import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Avatar } from './Avatar';
import { Picture } from './Picture';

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
