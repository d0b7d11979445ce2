import './tuning.css';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../lib/api';
import { errorText } from '../../lib/errors';
import type { AppSettings, GcKind, HardcoreInstallResult, Instance, LagFixResult, ResourceEntry } from '../../lib/types';
import * as t from './texts';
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

const failedHardcore = (error: string): HardcoreInstallResult => ({ instance_id: '', installed: [], already: 0, disabled: [], errors: [error] });
const failedLagFix = (error: string): LagFixResult => ({ installed: [], already_present: [], skipped: [], errors: [error] });

export function TuningPage() {
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [instances, setInstances] = useState<Instance[]>([]);
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [packs, setPacks] = useState<ResourceEntry[]>([]);
  // The pack list of the chosen instance is asked again after each change; it is
  // loading until the newest request answered.
  const [packReloads, setPackReloads] = useState(0);
  const [packsAnswered, setPacksAnswered] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [packsError, setPacksError] = useState<string | null>(null);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const [resetBusy, setResetBusy] = useState(false);
  const [resetMessage, setResetMessage] = useState<string | null>(null);
  const [pvpBusy, setPvpBusy] = useState(false);
  const [pvpMessage, setPvpMessage] = useState<string | null>(null);
  const [hardcoreBusy, setHardcoreBusy] = useState(false);
  const [hardcore, setHardcore] = useState<HardcoreInstallResult | null>(null);
  const [lagBusy, setLagBusy] = useState(false);
  const [lagFix, setLagFix] = useState<LagFixResult | null>(null);
  const chosenRef = useRef<string | null>(null);

  /** Takes settings and instances read together; keeps the chosen id, else takes the first instance. */
  const apply = (s: AppSettings, list: Instance[]) => {
    setSettings(s);
    setInstances(list);
    const next = chosenRef.current ?? list[0]?.id ?? null;
    chosenRef.current = next;
    setChosenId(next);
  };
  const readBoth = () => Promise.all([api.getSettings(), api.listInstances()]);
  const load = async () => apply(...(await readBoth()));

  const choose = (id: string) => {
    chosenRef.current = id;
    setChosenId(id);
  };

  useEffect(() => {
    readBoth().then(
      ([s, list]) => apply(s, list),
      (e) => setLoadError(errorText(e)),
    );
  }, []);

  const packsRequest = chosenId === null ? null : `${chosenId}\n${packReloads}`;
  const packsLoading = packsRequest !== null && packsAnswered !== packsRequest;
  const reloadPacks = () => setPackReloads((n) => n + 1);

  useEffect(() => {
    if (chosenId === null) return;
    let current = true;
    api.tuningListResourcepacks(chosenId).then(
      (list) => {
        if (!current) return;
        setPacks(list);
        setPacksError(null);
        setPacksAnswered(packsRequest);
      },
      (e) => {
        if (!current) return;
        setPacksError(errorText(e));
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
        <p className="muted">{t.loading}</p>
        {loadError && <div className="alert error">{t.loadFailed + loadError}</div>}
      </div>
    );
  }

  const chosen = instances.find((i) => i.id === chosenId) ?? null;
  const maxRam = chosen?.max_ram_mb ?? 0;
  const zone = ramZone(maxRam);
  const enabledPacks = packs.filter((p) => p.enabled).length;

  const reset = async () => {
    if (!chosenId || !window.confirm(t.resetConfirm)) return;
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
      setResetMessage(t.resetDone(parts));
    } catch (e) {
      setResetMessage(t.errorPrefix + errorText(e));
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
      const message = enable ? t.pvpDisabled(r.disabled) : t.pvpEnabled(r.enabled);
      await load();
      setPvpMessage(message);
    } catch (e) {
      setPvpMessage(t.errorPrefix + errorText(e));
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
      setHardcore(failedHardcore(errorText(e)));
    } finally {
      setHardcoreBusy(false);
    }
  };

  const installLagFix = async () => {
    if (!chosenId) return;
    setLagBusy(true);
    setLagFix(null);
    try {
      setLagFix(await api.tuningInstallLagFix(chosenId));
    } catch (e) {
      setLagFix(failedLagFix(errorText(e)));
    } finally {
      setLagBusy(false);
    }
  };

  const setFastStart = (enabled: boolean) => {
    setSettings({ ...settings, fast_start: enabled });
    setSwitchError(null);
    api.tuningSetFastStart(enabled).catch((e) => setSwitchError(t.switchFailed + errorText(e)));
  };

  const setGc = (gc: GcKind) => {
    const next = { ...settings, gc };
    setSettings(next);
    setSwitchError(null);
    api.saveSettings(next).catch((e) => setSwitchError(t.switchFailed + errorText(e)));
  };

  const togglePack = (filename: string, enabled: boolean) => {
    if (!chosenId) return;
    const id = chosenId;
    setSwitchError(null);
    api.tuningSetResourcepackEnabled(id, filename, enabled).then(
      () => reloadPacks(),
      (e) => setSwitchError(t.switchFailed + errorText(e)),
    );
  };

  const disableAll = async () => {
    if (!chosenId || !window.confirm(t.packsConfirm)) return;
    const id = chosenId;
    setSwitchError(null);
    try {
      const n = await api.tuningDisableAllResourcepacks(id);
      reloadPacks();
      window.alert(t.packsDisabled(n));
    } catch (e) {
      setSwitchError(t.switchFailed + errorText(e));
    }
  };

  const pvpOn = chosen?.pvp_boost_enabled === true;
  const hc = hardcore;

  return (
    <div className="page tuning-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">{t.subtitle}</p>
        </div>
      </header>
      {switchError && <div className="alert error">{switchError}</div>}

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
          <button className="btn reset-btn" disabled={resetBusy || !chosenId} onClick={() => void reset()}>
            {resetBusy ? t.resetBusy : t.resetButton}
          </button>
        </div>
        {resetMessage && <div className="alert ok">{resetMessage}</div>}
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
        {pvpMessage && <div className="alert ok">{pvpMessage}</div>}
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
        {hc && (
          <div className="notice-column">
            {hc.installed.length > 0 && <div className="alert ok">{t.hardcoreInstalled(hc.installed)}</div>}
            {hc.already > 0 && <div className="alert">{t.hardcoreAlready(hc.already)}</div>}
            {(hc.disabled ?? []).length > 0 && <div className="alert">{t.hardcoreDisabled(hc.disabled)}</div>}
            {hc.errors.length > 0 && <div className="alert error">{t.failedList(hc.errors)}</div>}
            {hc.installed.length === 0 && hc.errors.length === 0 && <div className="alert ok">{t.hardcoreCurrent}</div>}
          </div>
        )}
      </Section>

      <Section title={t.lagTitle}>
        <p className="muted small">{t.lagText}</p>
        <div>
          <button className="btn primary" disabled={lagBusy || !chosenId} onClick={() => void installLagFix()}>
            {lagBusy ? t.lagBusy : t.lagButton}
          </button>
        </div>
        {lagFix && (
          <div className="notice-column">
            {lagFix.installed.length > 0 && <div className="alert ok">{t.lagInstalled(lagFix.installed)}</div>}
            {lagFix.already_present.length > 0 && <div className="alert">{t.lagAlready(lagFix.already_present)}</div>}
            {lagFix.skipped.length > 0 && <div className="alert">{t.lagSkipped(lagFix.skipped)}</div>}
            {lagFix.errors.length > 0 && <div className="alert error">{t.failedList(lagFix.errors)}</div>}
          </div>
        )}
      </Section>

      <Section title={t.fastTitle}>
        <p className="muted small">
          {"Skipped Dorvo's "}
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
      </Section>

      <Section title={t.gcTitle}>
        <p className="muted small">{t.gcText}</p>
        <div className="gc-grid">
          {t.gcOptions.map((o) => (
            <GcOption key={o.value} {...o} current={settings.gc} onSelect={setGc} />
          ))}
        </div>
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
          <strong>{enabledPacks}</strong>
          {' / ' + packs.length}
        </p>
        {enabledPacks > 5 && <div className="alert error">{t.packsTooMany(enabledPacks)}</div>}
        <div>
          <button className="btn danger ghost" disabled={enabledPacks === 0} onClick={() => void disableAll()}>
            {t.packsDisableAll}
          </button>
        </div>
        {packsError && <div className="alert error">{t.packsFailed + packsError}</div>}
        {packsLoading ? (
          <p className="muted small">{t.packsLoading}</p>
        ) : packs.length === 0 ? (
          <p className="muted small">{t.packsEmpty}</p>
        ) : (
          <div className="pack-list">
            {packs.map((p) => (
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
    </div>
  );
}
