import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { AppSettings } from '../../lib/types';
import { coreFailure, deferred } from '../../test/fakeBridge';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
const { SettingsPage, RamSlider } = await import('./SettingsPage');
const { gbText, scaleMax, scaleMin } = await import('./settingsRules');

const loaded: AppSettings = { default_min_ram_mb: 6144, default_max_ram_mb: 8192, java_path: '/opt/java', gc: 'zgc', dorvo_flags: true, fast_start: true };

beforeEach(() => {
  fake.reset();
  fake.answers.get_settings = () => structuredClone(loaded);
  fake.answers.save_settings = null;
  fake.answers.get_data_folder = '/srv/xdg/QuarnLauncher';
});
afterEach(() => vi.useRealTimers());

async function show() {
  const view = render(<SettingsPage />);
  await act(async () => {});
  return view;
}
const saves = () => fake.calls.filter((c) => c.command === 'save_settings').map((c) => c.args.settings as AppSettings);
/** The next two saves wait for the test to answer them. */
function holdTwoSaves() {
  const held = [deferred(), deferred()] as const;
  const answers = [...held];
  fake.answers.save_settings = () => answers.shift()!.promise;
  return held;
}
const presets = () => [...document.querySelectorAll('.preset-card')];

describe('rules', () => {
  it.each([
    [1024, '1'],
    [1536, '1.5'],
    [2560, '2.5'],
    [8192, '8'],
  ])('%i MB shows %s GB', (mb, text) => expect(gbText(mb)).toBe(text));

  it('scales the minimum slider from 0.5 GB to the rounded maximum', () => {
    expect([scaleMin(512), scaleMax(2560), scaleMin(1024), scaleMax(32768)]).toEqual(['0.5', '3', '1', '32']);
  });

  it('the slider steps by 512 and hands whole numbers', () => {
    const onChange = vi.fn();
    render(<RamSlider label="Max" value={2048} min={512} max={2560} onChange={onChange} />);
    const input = screen.getByLabelText('Max') as HTMLInputElement;
    expect([input.step, input.min, input.max]).toEqual(['512', '512', '2560']);
    fireEvent.change(input, { target: { value: '1024' } });
    expect(onChange).toHaveBeenCalledWith(1024);
    expect(document.querySelector('.settings-slider-scale')!.textContent).toBe('0.5 GB3 GB');
  });
});

describe('page', () => {
  it('shows "Lade..." until the settings arrive, and says when they cannot be read', async () => {
    fake.answers.get_settings = () => {
      throw 'settings.json kaputt';
    };
    await show();
    expect(screen.queryByText('Lade...')).toBeNull();
    expect(document.querySelector('.preset-card')).toBeNull();
    const line = () => document.querySelector('.list-error');
    expect(line()!.querySelector('span')!.textContent).toBe('Einstellungen konnten nicht geladen werden: settings.json kaputt');
    fake.answers.get_settings = loaded;
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '↻ Nochmal versuchen' })));
    await act(async () => {});
    expect(line()).toBeNull();
    expect(document.querySelector('.preset-card')).not.toBeNull();
  });

  it('names the data folder the core uses (XDG_DATA_HOME moves it), and says when it is unknown', async () => {
    const view = await show();
    expect(document.querySelector('.data-folder')!.textContent).toBe('/srv/xdg/QuarnLauncher');
    view.unmount();
    fake.answers.get_data_folder = () => {
      throw coreFailure('bad_argument', { subject: 'get_data_folder' });
    };
    await show();
    expect(document.querySelector('.data-folder')).toBeNull();
    expect(document.querySelector('.data-folder-error')!.textContent).toMatch(/^Daten-Ordner unbekannt: ./);
  });

  it('presets lower the minimum with the maximum and carry the untouched fields', async () => {
    await show();
    expect(presets().map((p) => p.className)).toEqual(['preset-card', 'preset-card active', 'preset-card']);
    fireEvent.click(presets()[0]);
    expect(saves()).toEqual([{ ...loaded, default_max_ram_mb: 4096, default_min_ram_mb: 4096 }]);
    fireEvent.click(presets()[2]);
    expect(saves()[1]).toEqual({ ...loaded, default_max_ram_mb: 12288, default_min_ram_mb: 4096 });
    expect(presets()[2].className).toBe('preset-card active');
  });

  it('sliders and the Java path save on every change; blanks save null', async () => {
    await show();
    fireEvent.click(screen.getByText(/Erweitert \(für Profis\)/));
    fireEvent.change(screen.getByLabelText('Maximaler RAM'), { target: { value: '6144' } });
    expect(saves().at(-1)).toMatchObject({ default_max_ram_mb: 6144, default_min_ram_mb: 6144 });
    expect(presets().filter((p) => p.classList.contains('active'))).toHaveLength(0);
    expect((screen.getByLabelText('Minimaler RAM') as HTMLInputElement).max).toBe('6144');
    fireEvent.change(screen.getByLabelText('Minimaler RAM'), { target: { value: '2048' } });
    expect(saves().at(-1)).toMatchObject({ default_max_ram_mb: 6144, default_min_ram_mb: 2048 });

    const java = screen.getByPlaceholderText('z.B. C:\\Program Files\\Java\\jdk-21\\bin\\javaw.exe') as HTMLInputElement;
    expect(java.value).toBe('/opt/java');
    fireEvent.change(java, { target: { value: '  /usr/bin/java ' } });
    expect(saves().at(-1)!.java_path).toBe('/usr/bin/java');
    fireEvent.change(java, { target: { value: '   ' } });
    expect(saves().at(-1)).toEqual({ ...loaded, default_max_ram_mb: 6144, default_min_ram_mb: 2048, java_path: null });
    expect(java.value).toBe('');
  });

  // A failed save is named beside the control that sent it, in view, and the control shows
  // what is stored again: the memory presets and sliders go back, a typed Java path stays.
  it.each([
    ['preset', () => fireEvent.click(presets()[0]), '.card:has(.preset-row)'],
    ['slider', () => fireEvent.change(screen.getByLabelText('Maximaler RAM'), { target: { value: '4096' } }), '.card:has(.settings-slider)'],
  ])('a failed %s save goes back to the stored value and says why beside it', async (_, change, card) => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    onTestFinished(() => void delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView);
    fake.answers.save_settings = () => {
      throw coreFailure('disk_full', { path: '/data/settings.json' });
    };
    await show();
    fireEvent.click(screen.getByText(/Erweitert \(für Profis\)/));
    await act(async () => change());
    const lines = [...document.querySelectorAll('.alert.error')];
    expect(lines.map((l) => l.textContent)).toEqual(['Speichern fehlgeschlagen: Der Datenträger ist voll (Einstellungen „settings.json“).']);
    expect(lines[0].closest('.card')).toBe(document.querySelector(card));
    expect(scrolled).toHaveBeenCalledWith({ block: 'nearest' });
    expect(presets().map((p) => p.className)).toEqual(['preset-card', 'preset-card active', 'preset-card']);
    expect((screen.getByLabelText('Maximaler RAM') as HTMLInputElement).value).toBe('8192');
    expect(document.querySelector('.settings-slider-value')!.textContent).toBe('8 GB');
  });

  it('a failed Java path save keeps the typed path and names the failure under its field', async () => {
    fake.answers.save_settings = () => {
      throw coreFailure('read_only', { path: '/data/settings.json' });
    };
    await show();
    fireEvent.click(screen.getByText(/Erweitert \(für Profis\)/));
    const java = screen.getByDisplayValue('/opt/java') as HTMLInputElement;
    await act(async () => void fireEvent.change(java, { target: { value: '/usr/lib/jvm/x/bin/java' } }));
    expect(java.value).toBe('/usr/lib/jvm/x/bin/java');
    expect(java.closest('.field')!.nextElementSibling!.textContent).toBe('Speichern fehlgeschlagen: Der Datenträger ist schreibgeschützt (Einstellungen „settings.json“).');
    // The next save that goes through clears the failure.
    fake.answers.save_settings = null;
    await act(async () => void fireEvent.click(presets()[2]));
    expect(document.querySelector('.alert.error')).toBeNull();
    expect(saves().at(-1)).toMatchObject({ java_path: '/usr/lib/jvm/x/bin/java', default_max_ram_mb: 12288 });
  });

  it('when the newest of overlapping saves fails, the page shows the one the core stored last', async () => {
    const [first, second] = holdTwoSaves();
    await show();
    fireEvent.click(presets()[0]);
    fireEvent.click(presets()[2]);
    await act(async () => second.reject(coreFailure('disk_full')));
    // The first save still runs: the page waits for it before it decides what is stored.
    expect(presets()[2].className).toBe('preset-card active');
    await act(async () => first.resolve(null));
    expect(presets().map((p) => p.className)).toEqual(['preset-card active', 'preset-card', 'preset-card']);
    expect(document.querySelector('.alert.error')!.textContent).toBe('Speichern fehlgeschlagen: Der Datenträger ist voll.');
  });

  it('shows the saved mark from the first confirmation for 1.2 s, whatever later saves do', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const [first, second] = holdTwoSaves();
    await show();
    fireEvent.click(presets()[0]);
    fireEvent.click(presets()[2]);
    await act(async () => first.resolve(null));
    expect(screen.getByText('✓ gespeichert')).toBeTruthy();
    await act(async () => void vi.advanceTimersByTime(500));
    await act(async () => second.resolve(null));
    await act(async () => void vi.advanceTimersByTime(700));
    expect(screen.queryByText('✓ gespeichert')).toBeNull();
  });

  it('theme, accent and sound change local preferences only; the advanced part closes on a new visit', async () => {
    const view = await show();
    fireEvent.click(screen.getByText(/Ozean/));
    expect(localStorage.getItem('quarn-theme')).toBe('ozean');
    expect(document.querySelector('.theme-card.active')!.textContent).toContain('Ozean');
    fireEvent.click(screen.getByTitle('Pink'));
    expect(localStorage.getItem('quarn-accent')).toBe('pink');
    fireEvent.click(screen.getByLabelText('Klick- und Hover-Sounds im Launcher'));
    expect(localStorage.getItem('quarn-sound')).toBe('off');
    expect(saves()).toEqual([]);
    fireEvent.click(screen.getByText(/Erweitert/));
    view.unmount();
    await show();
    expect(screen.queryByLabelText('Maximaler RAM')).toBeNull();
    expect(screen.getByText('▸ Erweitert (für Profis)')).toBeTruthy();
  });

  it('opens FAQ answers with bold and key pieces', async () => {
    await show();
    fireEvent.click(screen.getByText('▸ Was ist Strg+K?'));
    const answer = document.querySelector('.faq-answer')!;
    expect(answer.textContent).toBe('Die Befehls-Palette! Drück Strg+K und tipp einfach los — Seiten öffnen, Modpacks starten, Theme wechseln, alles ohne Maus.');
    expect([...answer.querySelectorAll('kbd')].map((k) => k.textContent)).toEqual(['Strg', 'K']);
    expect(screen.getByText('▾ Was ist Strg+K?')).toBeTruthy();
    expect(screen.getByText('▸ Wie joine ich auf play.quarn.app?')).toBeTruthy();
  });
});
