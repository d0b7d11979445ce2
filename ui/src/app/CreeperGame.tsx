import './creeper.css';
import { useEffect, useRef, useState } from 'react';
import { CLOCK_MS, GAME_SECONDS, readHighscore, spawnTick, SPAWN_MS, writeHighscore, type CreeperTarget } from './creeperRules';
import * as t from './creeperTexts';
import { useDialogBox } from '../components/Modal';

const FACE = ['GGGGGGGG', 'GBBGGBBG', 'GBBGGBBG', 'GGGBBGGG', 'GGBBBBGG', 'GGBBBBGG', 'GGBGGBGG', 'GGGGGGGG'];

export function CreeperIcon() {
  return (
    <svg width={44} height={44} viewBox="0 0 8 8" shapeRendering="crispEdges" aria-hidden="true">
      {FACE.flatMap((row, y) =>
        [...row].map((c, x) => <rect key={`${x}-${y}`} x={x} y={y} width={1} height={1} fill={c === 'B' ? '#0a0a0a' : '#48b33c'} />),
      )}
    </svg>
  );
}

export interface CreeperGameProps {
  onClose: () => void;
}

export function CreeperGame({ onClose }: CreeperGameProps) {
  const [running, setRunning] = useState(false);
  const [timeLeft, setTimeLeft] = useState(GAME_SECONDS);
  const [score, setScore] = useState(0);
  const [creepers, setCreepers] = useState<CreeperTarget[]>([]);
  // The best score before the current game; the current one joins it at the next start.
  const [highscore, setHighscore] = useState(readHighscore);
  const counter = useRef(0);
  const box = useRef<HTMLDivElement>(null);
  useDialogBox(box, onClose);

  useEffect(() => {
    if (!running) return;
    const clock = setInterval(() => {
      setTimeLeft((left) => {
        if (left <= 1) {
          setRunning(false);
          return 0;
        }
        return left - 1;
      });
    }, CLOCK_MS);
    const spawner = setInterval(() => {
      setCreepers((list) => spawnTick(list, Date.now(), () => ++counter.current));
    }, SPAWN_MS);
    return () => {
      clearInterval(clock);
      clearInterval(spawner);
    };
  }, [running]);

  const finished = !running && timeLeft === 0;

  useEffect(() => {
    if (finished && score > highscore) writeHighscore(score);
  }, [finished, score, highscore]);

  const start = () => {
    setHighscore((best) => Math.max(best, score));
    setCreepers([]);
    setScore(0);
    setTimeLeft(GAME_SECONDS);
    setRunning(true);
  };

  const hit = (id: number) => {
    setCreepers((list) => list.filter((c) => c.id !== id));
    setScore((s) => s + 1);
  };

  return (
    <div className="modal-backdrop" onClick={onClose}>
      <div ref={box} className="creeper-game" role="dialog" aria-modal="true" tabIndex={-1} onClick={(e) => e.stopPropagation()}>
        <div className="cg-head">
          <h2>{t.title}</h2>
          <button className="btn ghost" onClick={onClose}>
            {t.close}
          </button>
        </div>
        <div className="cg-stats">
          <span>{t.timeLeft(timeLeft)}</span>
          <span>{t.score(score)}</span>
          <span>{t.best(Math.max(highscore, score))}</span>
        </div>
        <div className="cg-arena">
          {running &&
            creepers.map((c) => (
              <button
                key={c.id}
                className="cg-creeper"
                aria-label={t.creeperLabel}
                style={{ left: `${c.x}%`, top: `${c.y}%` }}
                onPointerDown={() => hit(c.id)}
              >
                <CreeperIcon />
              </button>
            ))}
          {!running && !finished && (
            <div className="cg-overlay">
              <p>
                {t.introLead}
                <strong>{t.introBold}</strong>
                {t.introEnd}
              </p>
              <button className="btn primary big" onClick={start}>
                {t.start}
              </button>
            </div>
          )}
          {finished && (
            <div className="cg-overlay">
              <p className="cg-result">
                {t.result(score)}
                {score > 0 && score >= highscore && t.record}
              </p>
              <button className="btn primary big" onClick={start}>
                {t.again}
              </button>
            </div>
          )}
        </div>
        <p className="hint small cg-secret">{t.secret}</p>
      </div>
    </div>
  );
}
