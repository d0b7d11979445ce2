import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CrashAnalysis, CrashIssue, Instance } from '../lib/types';
import { coreFailure, deferred } from '../test/fakeBridge';

const fake = await vi.hoisted(async () => (await import('../test/fakeBridge')).installFakeBridge());
const { CrashDialog } = await import('./CrashDialog');
const { describeCrashIssue } = await import('./crashIssues');

const instance = (max: number): Instance => ({
  id: 'i1',
  name: 'Pack',
  version_id: '1.21.4',
  loader: 'fabric',
  min_ram_mb: 1024,
  max_ram_mb: max,
  created_at: '2026-01-01T00:00:00Z',
  last_played: null,
  modpack: null,
  pvp_boost_enabled: false,
  pvp_settings_enabled: false,
});

const missing: CrashIssue = { kind: 'missing_mod', mod_id: 'fabric-api', required_version: null, wanted_by: 'sodium' };
const outdated: CrashIssue = {
  kind: 'outdated_mod',
  mod_id: 'lithium',
  required_version: null,
  current_version: null,
  wanted_by: null,
};
const crashing: CrashIssue = { kind: 'crashing_mod', mod_id: 'iris', filename: 'iris.jar', reason: 'Mixin failed' };
const crashingNoFile: CrashIssue = { kind: 'crashing_mod', mod_id: 'iris', filename: null, reason: 'Mixin failed' };
const oom: CrashIssue = { kind: 'out_of_memory', current_max_mb: 0 };
const unknown: CrashIssue = { kind: 'unknown', reason: 'x'.repeat(250) };
const newerJava = "'voicechat_discord' ist für Java 25 gebaut (Klassendateiversion 69), gestartet wurde das Spiel mit Java 21.";
const loaderTooOld = 'Forge ist zu alt: gebraucht wird 47.1.0 oder neuer, installiert ist 47.0.45.';

function analysis(issues: CrashIssue[], raw = 'last lines'): CrashAnalysis {
  return { log_path: '/data/logs/latest.log', crash_path: null, raw_excerpt: raw, issues };
}

beforeEach(() => fake.reset());

describe('describeCrashIssue', () => {
  it.each<[string, CrashIssue, number, Partial<ReturnType<typeof describeCrashIssue>>]>([
    ['missing, wanted by a mod', missing, 4096, { icon: '🧩', title: 'Fehlende Mod: fabric-api', desc: 'wird von "sodium" benötigt', fixLabel: 'Installieren', fixable: true }],
    ['missing, wanted by nobody named', { ...missing, wanted_by: '' }, 4096, { desc: 'wird von einer installierten Mod benötigt' }],
    ['outdated, versions unknown', outdated, 4096, { icon: '↑', title: 'Veraltete Mod: lithium', desc: 'Hast ?, gebraucht neuere Version', fixLabel: 'Updaten' }],
    ['outdated, versions known', { ...outdated, current_version: '0.1', required_version: '0.2' }, 4096, { desc: 'Hast 0.1, gebraucht 0.2' }],
    ['crashing with file', crashing, 4096, { icon: '💥', title: 'Mod stürzt ab: iris', desc: 'Mixin failed', fixLabel: 'Deaktivieren', fixable: true }],
    ['crashing without file', crashingNoFile, 4096, { fixable: false }],
    ['out of memory at 4 GB', oom, 4096, { icon: '⚡', title: 'Nicht genug RAM', desc: 'Erhöht max RAM von 4.0 GB auf 6.0 GB', fixLabel: 'RAM erhöhen' }],
    ['out of memory at the ceiling', oom, 32768, { desc: 'Erhöht max RAM von 32.0 GB auf 32.0 GB' }],
    ['unknown', unknown, 4096, { icon: '❓', title: 'Unbekannter Crash', desc: 'x'.repeat(200), fixLabel: '', fixable: false }],
    // The core's own findings for today's loaders.
    ['a mod built for a newer Java, switched off by its file', { ...crashing, mod_id: 'voicechat_discord', filename: 'voicechat-discord.jar', reason: newerJava }, 4096, { title: 'Mod stürzt ab: voicechat_discord', desc: newerJava, fixLabel: 'Deaktivieren', fixable: true }],
    ['a mod built for another game version', { ...outdated, mod_id: 'fabric-api', current_version: '0.141.4+1.21.11' }, 4096, { title: 'Veraltete Mod: fabric-api', desc: 'Hast 0.141.4+1.21.11, gebraucht neuere Version', fixable: true }],
    ['the loader too old, in the core\'s words', { kind: 'unknown', reason: loaderTooOld }, 4096, { desc: loaderTooOld, fixable: false }],
  ])('%s', (_name, issue, max, expected) => {
    expect(describeCrashIssue(issue, instance(max))).toMatchObject(expected);
  });
});

describe('CrashDialog', () => {
  const renderDialog = (issues: CrashIssue[], max = 4096, raw?: string) => {
    const onClose = vi.fn();
    const onRetry = vi.fn();
    const view = render(<CrashDialog instance={instance(max)} analysis={analysis(issues, raw)} onClose={onClose} onRetry={onRetry} />);
    return { onClose, onRetry, view };
  };
  const fixButtons = () => [...document.querySelectorAll('.crash-issue .btn')] as HTMLButtonElement[];

  it('without issues explains that nothing was recognised and offers a plain retry', () => {
    const { onRetry, onClose } = renderDialog([]);
    expect(screen.getByText('Konnte das Problem nicht automatisch erkennen.')).toBeTruthy();
    expect(screen.getByText('Wir konnten kein bekanntes Muster im Crash-Report erkennen. Schau ins Log für Details.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Trotzdem nochmal starten' }));
    expect(onRetry).toHaveBeenCalledTimes(1);
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(document.querySelector('.crash-modal')!);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(document.body.textContent).not.toContain('latest.log');
  });

  it('counts problems and auto-fixable ones in its head', () => {
    renderDialog([missing, unknown]);
    expect(screen.getByText('2 Probleme erkannt · 1 davon auto-fixbar')).toBeTruthy();
    renderDialog([unknown]);
    expect(screen.getByText('1 Problem erkannt')).toBeTruthy();
  });

  it.each<[string, CrashIssue, number, string, Record<string, unknown>]>([
    ['missing mod', missing, 4096, 'fix_missing_mod', { instanceId: 'i1', modId: 'fabric-api' }],
    ['outdated mod', outdated, 4096, 'fix_outdated_mod', { instanceId: 'i1', modId: 'lithium' }],
    ['crashing mod', crashing, 4096, 'fix_crashing_mod', { instanceId: 'i1', filename: 'iris.jar' }],
    ['out of memory at 4 GB', oom, 4096, 'fix_oom', { instanceId: 'i1', newMaxRamMb: 6144 }],
    ['out of memory near the ceiling', oom, 31744, 'fix_oom', { instanceId: 'i1', newMaxRamMb: 32768 }],
    ['out of memory at the ceiling', oom, 32768, 'fix_oom', { instanceId: 'i1', newMaxRamMb: 32768 }],
  ])('fixes a %s with its command and then offers "▶ Erneut starten"', async (_n, issue, max, command, args) => {
    const answer = deferred();
    fake.answers[command] = () => answer.promise;
    renderDialog([issue], max);
    fireEvent.click(fixButtons()[0]);
    expect(fixButtons()[0].textContent).toBe('...');
    expect(fixButtons()[0].disabled).toBe(true);
    await act(async () => answer.resolve(command === 'fix_missing_mod' || command === 'fix_outdated_mod' ? true : null));
    expect(fake.calls).toEqual([{ command, args }]);
    expect(screen.getByText('✓ Gefixt').className).toBe('tag active');
    expect(document.querySelector('.crash-issue')!.className).toBe('crash-issue fixed');
    expect(screen.getByRole('button', { name: '▶ Erneut starten' }).className).toBe('btn primary big');
  });

  it.each<[string, CrashIssue, string, unknown, string]>([
    ['missing mod not in the catalogue', missing, 'fix_missing_mod', false, 'Mod "fabric-api" auf Modrinth nicht gefunden'],
    ['outdated mod without update', outdated, 'fix_outdated_mod', false, 'Kein passendes Update für "lithium" gefunden'],
  ])('reports a %s and leaves it fixable', async (_n, issue, command, answer, message) => {
    fake.answers[command] = answer;
    renderDialog([issue]);
    await act(async () => void fireEvent.click(fixButtons()[0]));
    expect(document.querySelector('.error-box')!.textContent).toBe(message);
    expect(fixButtons()[0].disabled).toBe(false);
    expect(screen.getByRole('button', { name: 'Trotzdem nochmal starten' })).toBeTruthy();
  });

  it('shows a core failure in German, as text, and clears it when the next fix starts', async () => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    fake.answers.fix_oom = () => {
      throw coreFailure('access_denied', { path: evil });
    };
    renderDialog([oom]);
    await act(async () => void fireEvent.click(fixButtons()[0]));
    const box = document.querySelector('.error-box')!;
    expect(box.textContent).toBe('Kein Zugriff auf <img src=x onerror="window.__pwned=1">.');
    expect(box.querySelector('img')).toBeNull();
    fake.answers.fix_oom = () => deferred().promise;
    fireEvent.click(fixButtons()[0]);
    expect(document.querySelector('.error-box')).toBeNull();
  });

  // The head counts what the dialog can fix: the buttons it shows.
  it('counts a crashing mod without file, which has no fix button, as not auto-fixable', async () => {
    fake.answers.fix_missing_mod = true;
    renderDialog([missing, crashingNoFile, unknown]);
    expect(fixButtons()).toHaveLength(1);
    expect(screen.getByText('3 Probleme erkannt · 1 davon auto-fixbar')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Trotzdem nochmal starten' })).toBeTruthy();
    await act(async () => void fireEvent.click(fixButtons()[0]));
    expect(screen.getByText('✓ Gefixt')).toBeTruthy();
    expect(screen.getByRole('button', { name: '▶ Erneut starten' })).toBeTruthy();
  });

  it('shows and hides the raw log end as plain text', () => {
    const raw = '<script>alert(1)</script>\n\tat net.minecraft.Main';
    renderDialog([unknown], 4096, raw);
    expect(document.querySelector('.crash-log')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '▸ Log anzeigen' }));
    const log = document.querySelector('pre.crash-log')!;
    expect(log.textContent).toBe(raw);
    expect(log.children).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: '▾ Log einklappen' }));
    expect(document.querySelector('.crash-log')).toBeNull();
  });
});
