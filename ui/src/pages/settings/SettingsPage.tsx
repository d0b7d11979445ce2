import './settings.css';
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { FailureBeside } from '../../components/InView';
import { RetryLine } from '../../components/RetryLine';
import { api } from '../../lib/api';
import { failureLine } from '../../lib/errors';
import { playClickSound, setSoundsEnabled, soundsEnabled } from '../../lib/sounds';
import { accents, applyAccent, applyTheme, currentAccentId, currentThemeId, themes } from '../../lib/theme';
import type { AppSettings } from '../../lib/types';
import { gbText, javaPathOf, scaleMax, scaleMin, withMax } from './settingsRules';
import * as t from './texts';

// Fixed when the script loads; only two texts of the about box depend on it.
export const isLinuxHost = typeof navigator !== 'undefined' && navigator.userAgent.includes('Linux');

const SAVED_MS = 1200;

/** The controls that save the record; a failed save is named beside the one that sent it. */
type SaveField = 'preset' | 'exactRam' | 'java';

interface SaveFailure {
  field: SaveField;
  text: string;
}

export interface RamSliderProps {
  label: string;
  subtitle?: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
}

export function RamSlider({ label, subtitle, value, min, max, onChange }: RamSliderProps) {
  return (
    <div className="settings-slider">
      <div className="settings-slider-head">
        <div>
          <div className="settings-slider-label">{label}</div>
          {subtitle && <div className="hint small">{subtitle}</div>}
        </div>
        <div className="settings-slider-value">
          {gbText(value)} <span className="hint">{t.gbUnit}</span>
        </div>
      </div>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={512}
        value={value}
        onChange={(e) => onChange(Math.round(Number(e.target.value)))}
      />
      <div className="settings-slider-scale">
        <span>{scaleMin(min) + t.gbSuffix}</span>
        <span>{scaleMax(max) + t.gbSuffix}</span>
      </div>
    </div>
  );
}

function FaqAnswer({ pieces }: { pieces: t.FaqPiece[] }) {
  return (
    <p className="faq-answer">
      {pieces.map((p, i) =>
        typeof p === 'string' ? <span key={i}>{p}</span> : 'b' in p ? <strong key={i}>{p.b}</strong> : <kbd key={i}>{p.k}</kbd>,
      )}
    </p>
  );
}

export function SettingsPage() {
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [saveError, setSaveError] = useState<SaveFailure | null>(null);
  const [saved, setSaved] = useState(false);
  const [advanced, setAdvanced] = useState(false);
  const [accentId, setAccentId] = useState(currentAccentId);
  const [themeId, setThemeId] = useState(currentThemeId);
  const [sounds, setSounds] = useState(soundsEnabled);
  const [openFaq, setOpenFaq] = useState<Set<number>>(new Set());
  // The folder the core really uses (XDG_DATA_HOME moves it), or why it is unknown.
  const [dataFolder, setDataFolder] = useState<{ path: string } | { error: string } | null>(null);
  const current = useRef<AppSettings | null>(null);
  // What the core has confirmed, for going back to it when the newest save fails: saves are
  // numbered as sent, and the core stores them in that order.
  const saves = useRef({
    sent: 0,
    pending: 0,
    stored: null as AppSettings | null,
    storedSeq: 0,
    failed: { seq: 0, field: 'preset' as SaveField },
  });
  const alive = useRef(true);

  const load = useCallback(() => {
    api.getSettings().then(
      (s) => {
        if (!alive.current) return;
        current.current = s;
        saves.current.stored = s;
        setSettings(s);
      },
      (e: unknown) => alive.current && setLoadError(failureLine(t.loadFailed, e)),
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    load();
    api.getDataFolder().then(
      (path) => alive.current && setDataFolder({ path }),
      (e: unknown) => alive.current && setDataFolder({ error: failureLine(t.dataFailed, e) }),
    );
    return () => {
      alive.current = false;
    };
  }, [load]);

  // Once every save has answered and the newest one failed, the controls show what is stored
  // again; only a typed Java path stays in its field, so that the player does not lose it.
  const settle = () => {
    const s = saves.current;
    if (s.pending > 0 || s.failed.seq !== s.sent || !s.stored || !current.current) return;
    const back = s.failed.field === 'java' ? { ...s.stored, java_path: current.current.java_path } : s.stored;
    current.current = back;
    setSettings(back);
  };

  // The one road by which the page changes the record: show at once, save the
  // whole record, never wait for or cancel an earlier save.
  const updateSettings = (field: SaveField, changed: Partial<AppSettings>) => {
    if (!current.current) return;
    const next = { ...current.current, ...changed };
    current.current = next;
    setSettings(next);
    const s = saves.current;
    const seq = ++s.sent;
    s.pending += 1;
    api.saveSettings(next).then(
      () => {
        s.pending -= 1;
        if (seq > s.storedSeq) {
          s.stored = next;
          s.storedSeq = seq;
        }
        if (!alive.current) return;
        // An earlier save confirmed after a later one failed does not take back that failure.
        if (seq > s.failed.seq) setSaveError(null);
        setSaved(true);
        setTimeout(() => alive.current && setSaved(false), SAVED_MS);
        settle();
      },
      (e: unknown) => {
        s.pending -= 1;
        const newest = seq > s.failed.seq;
        if (newest) s.failed = { seq, field };
        if (!alive.current) return;
        if (newest) setSaveError({ field, text: failureLine(t.saveFailed, e) });
        settle();
      },
    );
  };
  const failureBeside = (field: SaveField) => <FailureBeside text={saveError?.field === field ? saveError.text : null} />;

  if (!settings) {
    return (
      <div className="page settings-page">
        <h1>{t.title}</h1>
        {loadError !== null ? <RetryLine
            text={loadError}
            onRetry={() => {
              setLoadError(null);
              load();
            }}
          /> : <p className="hint">{t.loading}</p>}
      </div>
    );
  }

  const toggleSounds = () => {
    const on = !sounds;
    setSounds(on);
    setSoundsEnabled(on);
    if (on) playClickSound();
  };

  const toggleFaq = (i: number) =>
    setOpenFaq((s) => {
      const next = new Set(s);
      if (next.has(i)) next.delete(i);
      else next.add(i);
      return next;
    });

  return (
    <div className="page settings-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">{t.subtitle}</p>
        </div>
        {saved && <span className="saved-pill">{t.savedPill}</span>}
      </header>

      <div className="card">
        <div className="card-title">{t.ramTitle}</div>
        <p className="hint">
          {t.ramHintLead}
          <strong>{t.ramHintBold}</strong>
          {t.ramHintEnd}
        </p>
        <div className="preset-row">
          {t.ramPresets.map((p) => (
            <button
              key={p.key}
              className={p.mb === settings.default_max_ram_mb ? 'preset-card active' : 'preset-card'}
              onClick={() => updateSettings('preset', withMax(settings, p.mb))}
            >
              <span className="preset-emoji">{p.emoji}</span>
              <span className="preset-label">{p.label}</span>
              <span className="hint small">{p.sub}</span>
              <span className="preset-size">{p.mb / 1024 + t.gbSuffix}</span>
            </button>
          ))}
        </div>
        {failureBeside('preset')}
      </div>

      <div className="card">
        <div className="card-title">{t.themeTitle}</div>
        <p className="hint">{t.themeHint}</p>
        <div className="theme-row">
          {themes.map((theme) => (
            <button
              key={theme.id}
              className={theme.id === themeId ? 'theme-card active' : 'theme-card'}
              style={{ '--theme-accent': theme.preview[1] } as CSSProperties}
              onClick={() => {
                applyTheme(theme.id);
                setThemeId(theme.id);
              }}
            >
              <span className="theme-preview" style={{ background: theme.preview[0] }}>
                <span className="theme-preview-strip" />
                <span className="theme-preview-bar" style={{ background: theme.preview[1], boxShadow: `0 0 8px ${theme.preview[1]}` }} />
              </span>
              <span className="theme-name">
                {theme.emoji} {theme.name}
              </span>
            </button>
          ))}
        </div>
      </div>

      <div className="card">
        <div className="card-title">{t.accentTitle}</div>
        <p className="hint">{t.accentHint}</p>
        <div className="accent-row">
          {accents.map((a) => (
            <button
              key={a.id}
              className={a.id === accentId ? 'accent-swatch active' : 'accent-swatch'}
              style={{ '--swatch': a.color } as CSSProperties}
              title={a.name}
              onClick={() => {
                applyAccent(a.id);
                setAccentId(a.id);
              }}
            >
              <span className="accent-dot" />
              <span className="accent-name">{a.name}</span>
            </button>
          ))}
        </div>
      </div>

      <button className="advanced-toggle" onClick={() => setAdvanced((v) => !v)}>
        {(advanced ? t.advancedOpen : t.advancedClosed) + t.advancedLabel}
      </button>

      {advanced && (
        <>
          <div className="card">
            <div className="card-title">{t.exactRamTitle}</div>
            <RamSlider
              label={t.maxRamLabel}
              subtitle={t.maxRamSub}
              value={settings.default_max_ram_mb}
              min={1024}
              max={32768}
              onChange={(v) => updateSettings('exactRam', withMax(settings, v))}
            />
            <RamSlider
              label={t.minRamLabel}
              subtitle={t.minRamSub}
              value={settings.default_min_ram_mb}
              min={512}
              max={settings.default_max_ram_mb}
              onChange={(v) => updateSettings('exactRam', { default_min_ram_mb: v })}
            />
            {failureBeside('exactRam')}
          </div>
          <div className="card">
            <div className="card-title">{t.javaTitle}</div>
            <p className="hint">{t.javaHint}</p>
            <label className="field">
              <span className="field-label">{t.javaLabel}</span>
              <input
                className="text-input"
                placeholder={isLinuxHost ? t.javaPlaceholderLinux : t.javaPlaceholderWindows}
                value={settings.java_path ?? ''}
                onChange={(e) => updateSettings('java', { java_path: javaPathOf(e.target.value) })}
              />
            </label>
            {failureBeside('java')}
          </div>
        </>
      )}

      <div className="card">
        <div className="card-title">{t.soundTitle}</div>
        <label className="checkbox">
          <input type="checkbox" checked={sounds} onChange={toggleSounds} />
          <span>{t.soundLabel}</span>
        </label>
      </div>

      <div className="card">
        <div className="card-title">{t.helpTitle}</div>
        {t.faq.map((entry, i) => (
          <div className="faq" key={entry.q}>
            <button className="faq-question" onClick={() => toggleFaq(i)}>
              {(openFaq.has(i) ? t.faqOpen : t.faqClosed) + entry.q}
            </button>
            {openFaq.has(i) && <FaqAnswer pieces={entry.a} />}
          </div>
        ))}
      </div>

      <div className="card">
        <div className="card-title">{t.aboutTitle}</div>
        <div className="about-grid">
          <div>
            <div className="about-caption">{t.aboutVersion}</div>
            <div className="mono">{t.aboutVersionValue}</div>
          </div>
          <div>
            <div className="about-caption">{t.aboutBuild}</div>
            <div className="mono">{isLinuxHost ? t.buildLinux : t.buildWindows}</div>
          </div>
          <div>
            <div className="about-caption">{t.aboutData}</div>
            {dataFolder === null ? (
              <div className="muted small">{t.dataLoading}</div>
            ) : 'path' in dataFolder ? (
              <div className="mono small data-folder">{dataFolder.path}</div>
            ) : (
              <div className="alert error small data-folder-error" role="alert">
                {dataFolder.error}
              </div>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
