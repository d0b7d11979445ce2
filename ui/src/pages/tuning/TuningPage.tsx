import './tuning.css';
import { useEffect, useState } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { FailureList } from '../../components/FailureList';
import { FailureBeside, useBringIntoView } from '../../components/InView';
import { RetryLine } from '../../components/RetryLine';
import { api } from '../../lib/api';
import { failureLine, listedError, listedFailures } from '../../lib/errors';
import { showNotice } from '../../lib/notices';
import type { AppSettings, BoostSkip, GcKind, HardcoreInstallResult, Instance, ResourceEntry } from '../../lib/types';
import * as t from './texts';
import { cancelLagFix, chooseInstance, startLagFix, tuningSession, useTuningSession } from './tuningSession';
import { formatPackSize, ramMarkerPercent, ramScaleMb, ramZone, zoneClass } from './tuningRules';

export interface GcOptionProps {
  value: GcKind;
  current: GcKind;
  onSelect: (value: GcKind) => void;
  label: string;
  sub: string;
  desc: string;
}

export function GcOption({ value, current, onSelect, label, sub, desc }: GcOptionProps) {
  return (
    <button className={value === current ? 'gc-option active' : 'gc-option'} onClick={() => onSelect(value)}>
      <div className="gc-option-label">{label}</div>
      <div className="gc-option-sub">{sub}</div>
      <div className="gc-option-desc">{desc}</div>
    </button>
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="tuning-section">
      <div className="tuning-section-title">{title}</div>
      {children}
    </section>
  );
}

/** The outcome of a reset or a PvP switch: a failure is shown in the error style. */
interface Outcome {
  ok: boolean;
  /** Neither a success nor a failure: a plain note. */
  info?: boolean;
  text: string;
}

// An outcome stands under its button and is brought into view when it arrives: an action may
// run for a while, and in a small window its section lies below the fold.
function OutcomeBox({ outcome }: { outcome: Outcome | null }) {
  const box = useBringIntoView<HTMLDivElement>(outcome);
  if (!outcome) return null;
  return (
    <div
      ref={box}
      className={outcome.ok ? 'alert ok' : outcome.info ? 'alert' : 'alert error'}
      role={outcome.ok || outcome.info ? undefined : 'alert'}
    >
      {outcome.text}
    </div>
  );
}

function NoticeColumn<T>({ result, children }: { result: T | null; children: (r: T) => React.ReactNode }) {
  const column = useBringIntoView<HTMLDivElement>(result);
  if (result === null) return null;
  return (
    <div ref={column} className="notice-column">
      {children(result)}
    </div>
  );
}

/** The controls whose failure is named right beside them. */
type SwitchKey = 'fast' | 'gc' | 'packs';

function SwitchFailure({ text }: { text: string | undefined }) {
  return <FailureBeside text={text} className="alert error switch-error" />;
}

/** A boost's outcome; mods it had to leave as they were make it a warning that names them. */
const withSkipped = (text: string, skipped: BoostSkip[] | undefined): Outcome =>
  skipped && skipped.length > 0 ? { ok: false, text: `${text} · ${t.boostSkipped(skipped)}` } : { ok: true, text };

// A failed command becomes the result's only error, with its cause.
const failedWith = (error: unknown) => {
  const listed = listedError(error);
  return { errors: [listed.text], failures: [{ item: '', failure: listed.failure ?? { kind: 'other' } }] };
};
const failedHardcore = (error: unknown): HardcoreInstallResult => ({ instance_id: '', installed: [], already: 0, disabled: [], ...failedWith(error) });

export function TuningPage() {
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [instances, setInstances] = useState<Instance[]>([]);
  const session = useTuningSession();
  const chosenId = session.chosenId;
  // The pack list with the instance it belongs to: another instance's list is never shown, also
  // when reading the chosen one's fails.
  const [packs, setPacks] = useState<{ instanceId: string; list: ResourceEntry[] } | null>(null);
  // The pack list of the chosen instance is asked again after each change; it is
  // loading until the newest request answered.
  const [packReloads, setPackReloads] = useState(0);
  const [packsAnswered, setPacksAnswered] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [packsError, setPacksError] = useState<string | null>(null);
  const [switchErrors, setSwitchErrors] = useState<Partial<Record<SwitchKey, string>>>({});
  const [resetBusy, setResetBusy] = useState(false);
  const [resetMessage, setResetMessage] = useState<Outcome | null>(null);
  const [pvpBusy, setPvpBusy] = useState(false);
  const [pvpMessage, setPvpMessage] = useState<Outcome | null>(null);
  const [hardcoreBusy, setHardcoreBusy] = useState(false);
  const [hardcore, setHardcore] = useState<HardcoreInstallResult | null>(null);
  // The sweeping action whose question is open.
  const [asking, setAsking] = useState<'reset' | 'packs' | null>(null);

  /** Takes settings and instances read together; keeps the chosen modpack while it exists, else takes the first. */
  const apply = (s: AppSettings, list: Instance[]) => {
    setSettings(s);
    setInstances(list);
    const kept = tuningSession().chosenId;
    chooseInstance(kept !== null && list.some((i) => i.id === kept) ? kept : (list[0]?.id ?? null));
  };
  const readBoth = () => Promise.all([api.getSettings(), api.listInstances()]);
  const load = async () => apply(...(await readBoth()));

  const choose = (id: string) => chooseInstance(id);

  const firstLoadFailed = (e: unknown) => setLoadError(failureLine(t.loadFailed, e));
  useEffect(() => {
    readBoth().then(([s, list]) => apply(s, list), firstLoadFailed);
  }, []);
  const retryLoad = () => {
    setLoadError(null);
    readBoth().then(([s, list]) => apply(s, list), firstLoadFailed);
  };

  const setSwitchError = (key: SwitchKey, text: string | null) =>
    setSwitchErrors((errors) => {
      const next = { ...errors };
      if (text === null) delete next[key];
      else next[key] = text;
      return next;
    });
  // After a failed change the page shows what is really stored: the settings
  // are read again, and when that fails too, the value before the change stays.
  const switchFailed = (key: SwitchKey, before: AppSettings, e: unknown) => {
    setSwitchError(key, failureLine(t.switchFailed, e));
    setSettings(before);
    api.getSettings().then(setSettings, () => undefined);
  };

  const packsRequest = chosenId === null ? null : `${chosenId}\n${packReloads}`;
  const packsLoading = packsRequest !== null && packsAnswered !== packsRequest;
  const reloadPacks = () => setPackReloads((n) => n + 1);

  useEffect(() => {
    if (chosenId === null) return;
    let current = true;
    api.tuningListResourcepacks(chosenId).then(
      (list) => {
        if (!current) return;
        setPacks({ instanceId: chosenId, list });
        setPacksError(null);
        setPacksAnswered(packsRequest);
      },
      (e: unknown) => {
        if (!current) return;
        setPacksError(failureLine(t.packsFailed, e));
        setPacksAnswered(packsRequest);
      },
    );
    return () => {
      current = false;
    };
  }, [chosenId, packsRequest]);

  if (!settings) {
    return (
      <div className="page tuning-page">
        <h1>{t.title}</h1>
        {loadError !== null ? <RetryLine text={loadError} onRetry={retryLoad} /> : <p className="muted">{t.loading}</p>}
      </div>
    );
  }

  const chosen = instances.find((i) => i.id === chosenId) ?? null;
  const maxRam = chosen?.max_ram_mb ?? 0;
  const zone = ramZone(maxRam);
  // Null while the chosen instance's list is unknown (its request failed).
  const packList = chosenId === null ? [] : packs?.instanceId === chosenId ? packs.list : null;
  const enabledPacks = (packList ?? []).filter((p) => p.enabled).length;

  const reset = async () => {
    setAsking(null);
    if (!chosenId) return;
    setResetBusy(true);
    setResetMessage(null);
    try {
      const r = await api.tuningRevertUltraBoost(chosenId);
      const parts = [
        t.resetParts.sodium[r.sodium_deleted ? 0 : 1],
        t.resetParts.options[r.options_reset ? 0 : 1],
        t.resetParts.gpu[r.gpu_registry_removed ? 0 : 1],
        ...t.resetParts.always,
      ];
      await load();
      setResetMessage(withSkipped(t.resetDone(parts), r.skipped));
    } catch (e) {
      setResetMessage({ ok: false, text: failureLine(t.errorPrefix, e) });
    } finally {
      setResetBusy(false);
    }
  };

  const pvp = async (enable: boolean) => {
    if (!chosenId) return;
    setPvpBusy(true);
    setPvpMessage(null);
    try {
      const r = await api.tuningSetPvpBoost(chosenId, enable);
      await load();
      if (enable && r.disabled.length === 0 && (r.skipped ?? []).length === 0) setPvpMessage({ ok: false, info: true, text: t.pvpNothingDisabled });
      else setPvpMessage(withSkipped(enable ? t.pvpDisabled(r.disabled) : t.pvpEnabled(r.enabled), r.skipped));
    } catch (e) {
      setPvpMessage({ ok: false, text: failureLine(t.errorPrefix, e) });
    } finally {
      setPvpBusy(false);
    }
  };

  const installHardcore = async () => {
    setHardcoreBusy(true);
    setHardcore(null);
    try {
      const r = await api.tuningInstallHardcore();
      await load();
      setHardcore(r);
    } catch (e) {
      setHardcore(failedHardcore(e));
    } finally {
      setHardcoreBusy(false);
    }
  };

  const installLagFix = () => {
    if (chosenId) void startLagFix(chosenId);
  };
  const lagRun = session.lagFix;
  const lagBusy = lagRun !== null && lagRun.result === null;
  const lagFix = lagRun?.result ?? null;

  const setFastStart = (enabled: boolean) => {
    const before = settings;
    setSettings({ ...settings, fast_start: enabled });
    setSwitchError('fast', null);
    api.tuningSetFastStart(enabled).catch((e: unknown) => switchFailed('fast', before, e));
  };

  const setGc = (gc: GcKind) => {
    const before = settings;
    const next = { ...settings, gc };
    setSettings(next);
    setSwitchError('gc', null);
    api.saveSettings(next).catch((e: unknown) => switchFailed('gc', before, e));
  };

  // Either way the pack list is read again, so the boxes show what is really set.
  const togglePack = (filename: string, enabled: boolean) => {
    if (!chosenId) return;
    const id = chosenId;
    setSwitchError('packs', null);
    api.tuningSetResourcepackEnabled(id, filename, enabled).then(
      () => reloadPacks(),
      (e: unknown) => {
        setSwitchError('packs', failureLine(t.switchFailed, e));
        reloadPacks();
      },
    );
  };

  const disableAll = async () => {
    setAsking(null);
    if (!chosenId) return;
    const id = chosenId;
    setSwitchError('packs', null);
    try {
      const n = await api.tuningDisableAllResourcepacks(id);
      reloadPacks();
      showNotice(t.packsDisabled(n));
    } catch (e) {
      setSwitchError('packs', failureLine(t.switchFailed, e));
      reloadPacks();
    }
  };

  const pvpOn = chosen?.pvp_boost_enabled === true;

  return (
    <div className="page tuning-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">{t.subtitle}</p>
        </div>
      </header>

      <Section title={t.chooseTitle}>
        <select className="tuning-select" aria-label={t.chooseTitle} value={chosenId ?? ''} onChange={(e) => choose(e.target.value)}>
          {instances.map((i) => (
            <option key={i.id} value={i.id}>
              {i.name}
            </option>
          ))}
        </select>
      </Section>

      <Section title={t.resetTitle}>
        <p className="muted small">
          {t.resetText}
          <strong>{t.resetBold}</strong>
        </p>
        <div>
          <button className="btn reset-btn" disabled={resetBusy || !chosenId} onClick={() => setAsking('reset')}>
            {resetBusy ? t.resetBusy : t.resetButton}
          </button>
        </div>
        <OutcomeBox outcome={resetMessage} />
      </Section>

      <Section title={t.pvpTitle}>
        <p className="muted small">{t.pvpText}</p>
        <div className="status-row">
          {t.statusLabel} <span className={pvpOn ? 'pill on' : 'pill off'}>{pvpOn ? t.pvpOn : t.pvpOff}</span>
        </div>
        <div className="button-row">
          <button className="btn primary" disabled={pvpBusy || !chosen || pvpOn} onClick={() => void pvp(true)}>
            {t.pvpOnButton}
          </button>
          <button className="btn ghost" disabled={pvpBusy || !chosen || !pvpOn} onClick={() => void pvp(false)}>
            {t.pvpOffButton}
          </button>
        </div>
        <OutcomeBox outcome={pvpMessage} />
      </Section>

      <Section title={t.hardcoreTitle}>
        <p className="muted small">
          {t.hardcoreLead}
          <strong>{t.hardcoreName}</strong>
          {t.hardcoreText}
          <strong>{t.hardcoreBold}</strong>
        </p>
        <div>
          <button className="btn primary" disabled={hardcoreBusy} onClick={() => void installHardcore()}>
            {hardcoreBusy ? t.hardcoreBusy : t.hardcoreButton}
          </button>
        </div>
        <NoticeColumn result={hardcore}>
          {(hc) => (
            <>
              {hc.installed.length > 0 && <div className="alert ok">{t.hardcoreInstalled(hc.installed)}</div>}
              {hc.already > 0 && <div className="alert">{t.hardcoreAlready(hc.already)}</div>}
              {(hc.disabled ?? []).length > 0 && <div className="alert">{t.hardcoreDisabled(hc.disabled)}</div>}
              {hc.errors.length > 0 && (
                <FailureList
                  lead={t.failedLead}
                  entries={listedFailures(hc.errors, hc.failures)}
                  nothingDone={hc.installed.length === 0 ? t.nothingInstalled : undefined}
                  onRetry={() => void installHardcore()}
                />
              )}
              {hc.installed.length === 0 && hc.errors.length === 0 && <div className="alert ok">{t.hardcoreCurrent}</div>}
            </>
          )}
        </NoticeColumn>
      </Section>

      <Section title={t.lagTitle}>
        <p className="muted small">{t.lagText}</p>
        <div className="button-row">
          <button className="btn primary" disabled={lagBusy || !chosenId} onClick={installLagFix}>
            {lagBusy ? t.lagBusy : t.lagButton}
          </button>
          {lagBusy && (
            <button className="btn ghost lag-cancel" onClick={cancelLagFix}>
              {t.lagCancel}
            </button>
          )}
        </div>
        {lagRun && lagRun.instanceId !== chosenId && (
          <p className="muted small">{t.lagFor(instances.find((i) => i.id === lagRun.instanceId)?.name ?? lagRun.instanceId)}</p>
        )}
        <NoticeColumn result={lagFix}>
          {(r) => (
            <>
              {r.installed.length > 0 && <div className="alert ok">{t.lagInstalled(r.installed)}</div>}
              {r.already_present.length > 0 && <div className="alert">{t.lagAlready(r.already_present)}</div>}
              {r.skipped.length > 0 && <div className="alert">{t.lagSkipped(r.skipped)}</div>}
              {r.errors.length > 0 && (
                <FailureList
                  lead={t.failedLead}
                  entries={listedFailures(r.errors, r.failures)}
                  nothingDone={r.installed.length === 0 ? t.nothingInstalled : undefined}
                  onRetry={() => lagRun && void startLagFix(lagRun.instanceId)}
                />
              )}
            </>
          )}
        </NoticeColumn>
      </Section>

      <Section title={t.fastTitle}>
        <p className="muted small">
          {t.fastLead}
          <code>AlwaysPreTouch</code>
          {' (kostet 3–8s beim Start), aktiviert '}
          <code>TieredStopAtLevel=1</code>
          {' + '}
          <code>Xshare:auto</code>
          {'.'}
          <strong>{' Spart 5–15 Sekunden bis ins Hauptmenü.'}</strong>
          {' Tradeoff: minimal weniger Peak-FPS in den ersten 30s — danach JIT-Kompilation komplett.'}
        </p>
        <div className="status-row">
          {t.statusLabel}{' '}
          <span className={settings.fast_start ? 'pill on' : 'pill off'}>{settings.fast_start ? t.fastOn : t.fastOff}</span>
        </div>
        <div className="button-row">
          <button className="btn primary" disabled={settings.fast_start} onClick={() => setFastStart(true)}>
            {t.fastOnButton}
          </button>
          <button className="btn ghost" disabled={!settings.fast_start} onClick={() => setFastStart(false)}>
            {t.fastOffButton}
          </button>
        </div>
        <SwitchFailure text={switchErrors.fast} />
      </Section>

      <Section title={t.gcTitle}>
        <p className="muted small">{t.gcText}</p>
        <div className="gc-grid">
          {t.gcOptions.map((o) => (
            <GcOption key={o.value} {...o} current={settings.gc} onSelect={setGc} />
          ))}
        </div>
        <SwitchFailure text={switchErrors.gc} />
      </Section>

      <Section title={t.ramTitle}>
        <p className="muted small">
          {t.ramLead}
          <strong>{chosen?.name ?? t.ramNoName}</strong>
          {': '}
          <strong>{Math.round(maxRam / 1024) + t.ramGbMax}</strong>
        </p>
        <div>
          <span className={`ram-zone-badge ${zoneClass(zone.key)}`}>{zone.label}</span>
        </div>
        <p className="small">{zone.advice}</p>
        <div className="ram-zone-bar">
          <div className="ram-fill green" />
          <div className="ram-fill yellow" />
          <div className="ram-fill red" />
          {chosen && <div className="ram-marker" style={{ left: `${ramMarkerPercent(maxRam)}%` }} title={`${Math.round(maxRam / 1024)} GB`} />}
        </div>
        <div className="ram-scale">
          {t.ramScale.map((s, i) => (
            <span key={s} style={{ left: `${ramMarkerPercent(ramScaleMb[i])}%` }}>
              {s}
            </span>
          ))}
        </div>
        <p className="muted small">{t.ramHint}</p>
      </Section>

      <Section title={t.packsTitle}>
        <p className="muted small">
          {t.packsLead}
          {packList !== null && (
            <>
              {t.packsActive}
              <strong>{enabledPacks}</strong>
              {' / ' + packList.length}
            </>
          )}
        </p>
        {enabledPacks > 5 && <div className="alert error">{t.packsTooMany(enabledPacks)}</div>}
        <div>
          <button className="btn danger ghost" disabled={enabledPacks === 0} onClick={() => setAsking('packs')}>
            {t.packsDisableAll}
          </button>
        </div>
        <SwitchFailure text={switchErrors.packs} />
        {packsError !== null && <RetryLine className="alert error list-error" text={packsError} onRetry={reloadPacks} />}
        {packsLoading ? (
          <p className="muted small">{t.packsLoading}</p>
        ) : packList === null ? null : packList.length === 0 ? (
          <p className="muted small">{t.packsEmpty}</p>
        ) : (
          <div className="pack-list">
            {packList.map((p) => (
              <label key={p.filename} className={p.enabled ? 'pack-row active' : 'pack-row inactive'}>
                <input type="checkbox" checked={p.enabled} onChange={(e) => togglePack(p.filename, e.target.checked)} />
                <span className="pack-name mono" title={p.filename}>
                  {p.filename}
                </span>
                <span className="pack-size">{formatPackSize(p.size)}</span>
              </label>
            ))}
          </div>
        )}
      </Section>
      {asking === 'reset' && (
        <ConfirmDialog
          icon={t.confirmIcon}
          question={t.resetQuestion}
          detail={t.resetDetail}
          confirmLabel={t.resetConfirm}
          cancelLabel={t.cancel}
          onConfirm={() => void reset()}
          onCancel={() => setAsking(null)}
        />
      )}
      {asking === 'packs' && (
        <ConfirmDialog
          icon={t.confirmIcon}
          question={t.packsConfirm}
          confirmLabel={t.packsDisableAll}
          cancelLabel={t.cancel}
          onConfirm={() => void disableAll()}
          onCancel={() => setAsking(null)}
        />
      )}
    </div>
  );
}
