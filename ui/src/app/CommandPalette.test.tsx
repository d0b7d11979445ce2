import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeInstance } from '../test/instances';
import { coreFailure } from '../test/fakeBridge';

const fake = await vi.hoisted(async () => (await import('../test/fakeBridge')).installFakeBridge());
const { CommandPalette } = await import('./CommandPalette');
const { buildEntries, filterEntries } = await import('./paletteEntries');
const { Modal } = await import('../components/Modal');
const { noticeTexts } = await import('../test/notices');

const fabric = makeInstance('f1', 'Survival', { loader: 'fabric', version_id: '1.21.4' });
const vanilla = makeInstance('v1', 'Kreativ', { loader: 'vanilla', version_id: '1.20.1' });
const quilt = makeInstance('q1', 'Quilt Fab Pack', { loader: 'quilt' });
const labels = (list: { label: string }[]) => list.map((e) => e.label);

describe('entries and filter', () => {
  const entries = buildEntries([fabric, vanilla, quilt], () => {}, () => {});

  it('orders pages, then start and open per instance, then themes, then accents', () => {
    expect(entries.map((e) => e.id)).toEqual([
      ...['home', 'library', 'discover', 'server', 'accounts', 'team', 'skin', 'stats', 'tuning', 'settings'].map((p) => `page-${p}`),
      'launch-f1', 'open-f1', 'launch-v1', 'open-v1', 'launch-q1', 'open-q1',
      ...['quarn', 'ozean', 'wald', 'sunset', 'mitternacht'].map((t) => `theme-${t}`),
      ...['lavender', 'pink', 'blue', 'green', 'orange', 'red'].map((a) => `accent-${a}`),
    ]);
    expect(entries[10]).toMatchObject({ label: '▶ Starte: Survival', hint: '🧵 Fabric · 1.21.4' });
    expect(entries[11]).toMatchObject({ label: '📂 Öffne: Survival', hint: 'in der Bibliothek' });
    expect(entries.find((e) => e.id === 'theme-ozean')!.label).toBe('🖼️ Theme: 🌊 Ozean');
    expect(entries.find((e) => e.id === 'accent-green')!.label).toBe('🎨 Farbe: Grün');
  });

  it.each([
    ['', ['🏠 Gehe zu: Home', '📦 Gehe zu: Modpacks', '🧭 Gehe zu: Entdecken', '🌐 Gehe zu: Server', '👤 Gehe zu: Accounts', '👥 Gehe zu: Team', '🧍 Gehe zu: Skin', '📊 Gehe zu: Statistik', '🔧 Gehe zu: Tuning', '⚙️ Gehe zu: Einstellungen', '▶ Starte: Survival', '📂 Öffne: Survival']],
    ['  TUNING ', ['🔧 Gehe zu: Tuning']],
    ['fab', ['▶ Starte: Survival', '▶ Starte: Quilt Fab Pack', '📂 Öffne: Quilt Fab Pack']],
    ['bibliothek', ['📂 Öffne: Survival', '📂 Öffne: Kreativ', '📂 Öffne: Quilt Fab Pack']],
    ['farbe: r', ['🎨 Farbe: Rot']],
    ['zzz', []],
  ])('query %j finds the right entries in build order', (q, expected) => {
    expect(labels(filterEntries(entries, q))).toEqual(expected);
  });

  it('cuts the results after 12', () => {
    expect(filterEntries(entries, 'e')).toHaveLength(12);
  });
});

describe('palette', () => {
  beforeEach(() => {
    fake.reset();
    fake.answers.list_instances = [fabric, vanilla];
    fake.answers.launch_instance = () => {
      throw 'Java fehlt';
    };
  });
  afterEach(() => vi.useRealTimers());

  function show(open = true) {
    const props = { onClose: vi.fn(), onNavigate: vi.fn(), onOpenInstance: vi.fn() };
    const view = render(<CommandPalette open={open} {...props} />);
    return { ...props, view };
  }
  const input = () => document.querySelector('.palette-input') as HTMLInputElement;
  const active = () => document.querySelector('.palette-item.active .palette-label')?.textContent;

  it('moves with the arrows within the results, runs with Enter and closes at once', async () => {
    const p = show();
    await act(async () => {});
    fireEvent.change(input(), { target: { value: 'gehe zu: s' } });
    expect(labels([...document.querySelectorAll('.palette-label')].map((e) => ({ label: e.textContent! })))).toEqual([
      '🌐 Gehe zu: Server',
      '🧍 Gehe zu: Skin',
      '📊 Gehe zu: Statistik',
    ]);
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    expect(active()).toBe('🌐 Gehe zu: Server');
    for (let i = 0; i < 5; i++) fireEvent.keyDown(input(), { key: 'ArrowDown' });
    expect(active()).toBe('📊 Gehe zu: Statistik');
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(p.onNavigate).toHaveBeenCalledWith('stats');
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it('Escape closes only the palette when it was opened over a dialog', async () => {
    const closeDialog = vi.fn();
    render(
      <Modal onBackdrop={closeDialog}>
        <h2>Dialog</h2>
      </Modal>,
    );
    const p = show();
    await act(async () => {});
    fireEvent.keyDown(input(), { key: 'Escape' });
    expect(p.onClose).toHaveBeenCalledTimes(1);
    expect(closeDialog).not.toHaveBeenCalled();
  });

  it('with no result shows "Nichts gefunden 🤷" and Enter does nothing; typing again selects the first', async () => {
    const p = show();
    await act(async () => {});
    fireEvent.change(input(), { target: { value: 'qqq' } });
    expect(document.querySelector('.palette-empty')!.textContent).toBe('Nichts gefunden 🤷');
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(p.onClose).not.toHaveBeenCalled();
    fireEvent.change(input(), { target: { value: 'home' } });
    expect(active()).toBe('🏠 Gehe zu: Home');
    fireEvent.keyDown(input(), { key: 'Escape' });
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it('names modpacks that cannot be listed and keeps pages and themes; a later opening reads them again', async () => {
    fake.answers.list_instances = () => {
      throw coreFailure('access_denied', { path: '/data/instances.json' });
    };
    const p = show();
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe('Modpacks konnten nicht geladen werden: Kein Zugriff auf Modpack-Liste „instances.json“.');
    fireEvent.change(input(), { target: { value: 'gehe zu: home' } });
    expect(active()).toBe('🏠 Gehe zu: Home');

    fake.answers.list_instances = [fabric];
    p.view.rerender(<CommandPalette open={false} onClose={p.onClose} onNavigate={p.onNavigate} onOpenInstance={p.onOpenInstance} />);
    p.view.rerender(<CommandPalette open onClose={p.onClose} onNavigate={p.onNavigate} onOpenInstance={p.onOpenInstance} />);
    await act(async () => {});
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('▶ Starte: Survival')).toBeTruthy();
  });

  it('a start closes, and a failure shows its notice afterwards and counts no launch', async () => {
    const p = show();
    await act(async () => {});
    await act(async () => void fireEvent.click(screen.getByText('▶ Starte: Survival')));
    expect(p.onClose).toHaveBeenCalled();
    expect(fake.calls.at(-1)).toEqual({ command: 'launch_instance', args: { instanceId: 'f1' } });
    expect(noticeTexts()).toEqual(['Start fehlgeschlagen: Java fehlt']);
    expect(localStorage.getItem('quarn-playstats')).toBeNull();
  });

  it('reopening empties the query and focuses the field after 30 ms; the backdrop closes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const p = show();
    await act(async () => {});
    fireEvent.change(input(), { target: { value: 'abc' } });
    p.view.rerender(<CommandPalette open={false} onClose={p.onClose} onNavigate={p.onNavigate} onOpenInstance={p.onOpenInstance} />);
    expect(input()).toBeNull();
    p.view.rerender(<CommandPalette open onClose={p.onClose} onNavigate={p.onNavigate} onOpenInstance={p.onOpenInstance} />);
    await act(async () => {});
    expect(input().value).toBe('');
    expect(document.activeElement).not.toBe(input());
    await act(async () => void vi.advanceTimersByTime(30));
    expect(document.activeElement).toBe(input());
    fireEvent.click(document.querySelector('.palette')!);
    expect(p.onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.palette-backdrop')!);
    expect(p.onClose).toHaveBeenCalledTimes(1);
    expect(fake.commands().filter((c) => c === 'list_instances')).toHaveLength(2);
  });
});
