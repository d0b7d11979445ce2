import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Instance, VersionEntry } from '../lib/types';
import { coreFailure, deferred } from '../test/fakeBridge';

const fake = await vi.hoisted(async () => (await import('../test/fakeBridge')).installFakeBridge());
const { CreateInstanceDialog } = await import('./CreateInstanceDialog');
const { RamEditor, formatGb } = await import('./RamEditor');
const { noticeTexts } = await import('../test/notices');

const version = (id: string, type: VersionEntry['type'] = 'release'): VersionEntry => ({
  id,
  type,
  url: '',
  time: '',
  releaseTime: '',
  sha1: '',
});
const releases = [version('1.21.4'), version('1.21.3'), version('1.20.1')];
const created: Instance = {
  id: 'new-id',
  name: 'Mein Pack',
  version_id: '1.21.4',
  loader: 'vanilla',
  min_ram_mb: 1024,
  max_ram_mb: 4096,
  created_at: '2026-01-01T00:00:00Z',
  last_played: null,
  modpack: null,
  pvp_boost_enabled: false,
  pvp_settings_enabled: false,
};

beforeEach(() => fake.reset());

describe('CreateInstanceDialog', () => {
  async function open() {
    const onClose = vi.fn();
    const onCreated = vi.fn();
    render(<CreateInstanceDialog onClose={onClose} onCreated={onCreated} />);
    await act(async () => {});
    return { onClose, onCreated };
  }
  const nameInput = () => screen.getByPlaceholderText('z.B. Vanilla 1.21') as HTMLInputElement;
  const createButton = () => screen.getByRole('button', { name: /^Erstell/ }) as HTMLButtonElement;
  const rows = () => [...document.querySelectorAll('.version-row')].map((r) => r.textContent);

  it('loads the releases, selects the newest and focuses the name', async () => {
    fake.answers.list_versions = releases;
    await open();
    expect(fake.calls).toEqual([{ command: 'list_versions', args: { includeSnapshots: false } }]);
    expect(document.activeElement).toBe(nameInput());
    expect(rows()).toEqual(['1.21.4release', '1.21.3release', '1.20.1release']);
    expect(document.querySelector('.version-row.active')!.textContent).toBe('1.21.4release');
    expect(document.querySelector('.loader-tab.active')!.textContent).toBe('🧵 Fabricfür Mods (empfohlen)');
  });

  it('keeps "Erstellen" disabled for a blank name and sends the name trimmed, then the loader', async () => {
    fake.answers.list_versions = releases;
    const create = deferred();
    fake.answers.create_instance = () => create.promise;
    fake.answers.set_instance_loader = null;
    const { onCreated } = await open();
    fireEvent.change(nameInput(), { target: { value: '   ' } });
    expect(createButton().disabled).toBe(true);
    fireEvent.change(nameInput(), { target: { value: '  Mein Pack ' } });
    fireEvent.click(screen.getByText('1.21.3'));
    fireEvent.click(screen.getByText('🪡 Quilt'));
    fireEvent.click(createButton());
    expect(createButton().textContent).toBe('Erstelle...');
    expect(createButton().disabled).toBe(true);
    // The loader is set only once the instance exists, never alongside.
    expect(fake.commands()).toEqual(['list_versions', 'create_instance']);
    await act(async () => create.resolve(created));
    expect(fake.calls.slice(1)).toEqual([
      { command: 'create_instance', args: { name: 'Mein Pack', versionId: '1.21.3' } },
      { command: 'set_instance_loader', args: { id: 'new-id', loader: 'quilt' } },
    ]);
    expect(onCreated).toHaveBeenCalledTimes(1);
  });

  it('sends nothing more for vanilla', async () => {
    fake.answers.list_versions = releases;
    fake.answers.create_instance = created;
    const { onCreated } = await open();
    fireEvent.change(nameInput(), { target: { value: 'V' } });
    fireEvent.click(screen.getByText('🍦 Vanilla'));
    await act(async () => void fireEvent.click(createButton()));
    expect(fake.commands()).toEqual(['list_versions', 'create_instance']);
    expect(onCreated).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['create_instance', ['list_versions', 'create_instance']],
    ['set_instance_loader', ['list_versions', 'create_instance', 'set_instance_loader']],
  ])('shows a failure of %s in a notice and stays open with its inputs', async (failing, sent) => {
    fake.answers.list_versions = releases;
    fake.answers.create_instance = created;
    fake.answers.set_instance_loader = null;
    fake.answers[failing] = () => {
      throw coreFailure('disk_full', { path: '/data/instances.json' });
    };
    const { onCreated } = await open();
    fireEvent.change(nameInput(), { target: { value: 'Pack' } });
    await act(async () => void fireEvent.click(createButton()));
    expect(fake.commands()).toEqual(sent);
    // The line leads with what failed: the modpack by the name the player typed.
    expect(noticeTexts()).toEqual(['Modpack „Pack“ konnte nicht erstellt werden: Der Datenträger ist voll (Modpack-Liste „instances.json“).']);
    expect(onCreated).not.toHaveBeenCalled();
    expect(nameInput().value).toBe('Pack');
    expect(createButton().textContent).toBe('Erstellen');
  });

  it('searches case-blind and untrimmed, shows at most 200 rows, and keeps the selection across lists', async () => {
    const many = Array.from({ length: 250 }, (_, i) => version(`1.0.${i}`));
    fake.answers.list_versions = (args: Record<string, unknown>) =>
      args.includeSnapshots ? [version('25w10A', 'snapshot'), version('1.21 Pre 1', 'snapshot'), ...many] : many;
    await open();
    expect(rows()).toHaveLength(200);
    fireEvent.click(screen.getByText('1.0.7'));

    fireEvent.click(screen.getByLabelText('Snapshots zeigen'));
    await act(async () => {});
    expect(fake.calls.at(-1)).toEqual({ command: 'list_versions', args: { includeSnapshots: true } });
    expect(document.querySelector('.version-row.active')!.textContent).toBe('1.0.7release');
    expect(document.querySelector('.tag.snapshot')!.textContent).toBe('snapshot');

    const search = screen.getByPlaceholderText('1.21...');
    fireEvent.change(search, { target: { value: '25W' } });
    expect(rows()).toEqual(['25w10Asnapshot']);
    fireEvent.change(search, { target: { value: '1.21 ' } });
    expect(rows()).toEqual(['1.21 Pre 1snapshot']);
  });

  it('uses only the answer that matches the checkbox when two lists overlap', async () => {
    const first = deferred();
    const second = deferred();
    const answers = [first, second];
    fake.answers.list_versions = () => answers.shift()!.promise;
    await open();
    fireEvent.click(screen.getByLabelText('Snapshots zeigen'));
    await act(async () => second.resolve([version('25w10a', 'snapshot')]));
    await act(async () => first.resolve(releases));
    expect(rows()).toEqual(['25w10asnapshot']);
  });

  it('offline, creates the instance with the version typed into the search field', async () => {
    fake.answers.list_versions = () => {
      throw coreFailure('host_unknown', { host: 'piston-meta.mojang.com' });
    };
    fake.answers.create_instance = created;
    fake.answers.set_instance_loader = null;
    const { onCreated } = await open();
    expect(document.querySelector('.version-error')).not.toBeNull();
    fireEvent.change(nameInput(), { target: { value: 'Offline' } });
    expect(createButton().disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('1.21...'), { target: { value: ' 1.21.4 ' } });
    expect(document.querySelector('.version-row.active')!.textContent).toBe('1.21.4eingegeben');
    fireEvent.click(createButton());
    await act(async () => {});
    expect(fake.calls.filter((c) => c.command !== 'list_versions')).toEqual([
      { command: 'create_instance', args: { name: 'Offline', versionId: '1.21.4' } },
      { command: 'set_instance_loader', args: { id: 'new-id', loader: 'fabric' } },
    ]);
    expect(onCreated).toHaveBeenCalledOnce();
  });

  it('once the list arrives, the typed version gives way to the chosen one', async () => {
    let fail = true;
    fake.answers.list_versions = () => {
      if (fail) throw coreFailure('timed_out', { host: 'piston-meta.mojang.com' });
      return releases;
    };
    await open();
    fireEvent.change(screen.getByPlaceholderText('1.21...'), { target: { value: '1.21' } });
    expect(rows()).toEqual(['1.21eingegeben']);
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: '↻ Nochmal versuchen' }));
    await act(async () => {});
    expect(rows()).toEqual(['1.21.4release', '1.21.3release']);
    expect(document.querySelector('.version-row.active')!.textContent).toBe('1.21.4release');
  });

  it('keeps Tab inside the dialog, also when the focus is pulled out', async () => {
    fake.answers.list_versions = releases;
    render(<button type="button">draußen</button>);
    await open();
    const box = document.querySelector('.modal')!;
    const cancel = screen.getByRole('button', { name: 'Abbrechen' });
    // "Erstellen" is disabled without a name: "Abbrechen" is the last stop.
    cancel.focus();
    fireEvent.keyDown(cancel, { key: 'Tab' });
    expect(document.activeElement).toBe(nameInput());
    fireEvent.keyDown(nameInput(), { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(cancel);
    // Shift+Tab as WebKitGTK reports it: the keysym ISO_Left_Tab has no key name there.
    nameInput().focus();
    fireEvent.keyDown(nameInput(), { key: 'Unidentified', code: 'Tab', keyCode: 9, shiftKey: true });
    expect(document.activeElement).toBe(cancel);
    screen.getByRole('button', { name: 'draußen' }).focus();
    expect(box.contains(document.activeElement)).toBe(true);
  });

  it('closes by the backdrop and "Abbrechen", not by clicks inside', async () => {
    fake.answers.list_versions = releases;
    const { onClose } = await open();
    fireEvent.click(document.querySelector('.modal')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('RamEditor', () => {
  const inst = (id: string, min: number, max: number): Instance => ({ ...created, id, min_ram_mb: min, max_ram_mb: max });
  const sliders = () => screen.getAllByRole('slider') as HTMLInputElement[];
  const values = () => [...document.querySelectorAll('.ram-value')].map((v) => v.textContent);

  it.each([
    [4096, '4'],
    [4608, '4.5'],
    [512, '0.5'],
    [3000, '2.9'],
  ])('shows %i MiB as %s GB', (mib, gb) => {
    expect(formatGb(mib)).toBe(gb);
  });

  it('commits on release; a maximum released below the minimum is raised to it', async () => {
    fake.answers.update_instance_ram = null;
    const onChange = vi.fn();
    render(<RamEditor instance={inst('i1', 2048, 4096)} onChange={onChange} />);
    expect(values()).toEqual(['4GB', '2GB']);
    const [max, min] = sliders();
    // One scale for both sliders, so the Min handle never sits right of the Max handle.
    expect([max.min, max.max, max.step, min.min, min.max]).toEqual(['512', '32768', '512', '512', '32768']);
    expect([max.getAttribute('aria-valuetext'), min.getAttribute('aria-valuetext')]).toEqual(['4 GB', '2 GB']);

    // Min is held at Max, Max at its lowest 1 GB, while they are dragged.
    fireEvent.change(min, { target: { value: '6144' } });
    expect(values()).toEqual(['4GB', '4GB']);
    fireEvent.change(min, { target: { value: '2048' } });
    fireEvent.change(max, { target: { value: '512' } });
    expect(values()).toEqual(['1GB', '2GB']);
    expect(max.getAttribute('aria-valuetext')).toBe('1 GB');
    expect(fake.calls).toEqual([]);
    await act(async () => void fireEvent.mouseUp(max));
    expect(fake.calls).toEqual([{ command: 'update_instance_ram', args: { id: 'i1', minRamMb: 2048, maxRamMb: 2048 } }]);
    expect(values()).toEqual(['2GB', '2GB']);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('keeps the values and says so when saving fails, until a save succeeds', async () => {
    fake.answers.update_instance_ram = () => {
      throw coreFailure('instance_not_found', { subject: 'i1' });
    };
    const onChange = vi.fn();
    render(<RamEditor instance={inst('i1', 1024, 4096)} onChange={onChange} />);
    const [max] = sliders();
    fireEvent.change(max, { target: { value: '6144' } });
    await act(async () => void fireEvent.touchEnd(max));
    expect(values()).toEqual(['6GB', '1GB']);
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('RAM konnte nicht gespeichert werden: Dieses Modpack gibt es nicht mehr.');
    fake.answers.update_instance_ram = null;
    await act(async () => void fireEvent.touchEnd(max));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('re-seeds for another instance, not for a fresh record of the same one', () => {
    const view = render(<RamEditor instance={inst('i1', 1024, 4096)} onChange={() => {}} />);
    fireEvent.change(sliders()[0], { target: { value: '8192' } });
    view.rerender(<RamEditor instance={inst('i1', 1024, 4096)} onChange={() => {}} />);
    expect(values()).toEqual(['8GB', '1GB']);
    view.rerender(<RamEditor instance={inst('i2', 512, 3072)} onChange={() => {}} />);
    expect(values()).toEqual(['3GB', '0.5GB']);
  });
});
