import { useCallback, useEffect, useRef, useState } from 'react';
import { SkinViewer, WalkingAnimation } from 'skinview3d';
import { previewFailed, previewSkinFailed } from './texts';

export interface SkinPreview3DProps {
  skinUrl: string;
  variant: string;
  width?: number;
  height?: number;
  /** Told whether the model is blank (it cannot be drawn or has no picture), so the page can close the gap. */
  onBlank?: (blank: boolean) => void;
}

// The rotating, walking player model. It renders only while the window is
// visible and focused. A model that cannot be drawn, or a skin that cannot be
// loaded onto it, is named below the canvas.
export function SkinPreview3D({ skinUrl, variant, width = 280, height = 380, onBlank }: SkinPreview3DProps) {
  const viewer = useRef<SkinViewer | null>(null);
  const [viewerFailed, setViewerFailed] = useState(false);
  // The skin address whose loading failed; another address tries afresh.
  const [failedSkin, setFailedSkin] = useState<string | null>(null);

  // Made when the canvas is attached (a ref callback, so that a viewer that
  // cannot be made is told at once) and disposed of when it goes.
  const attach = useCallback(
    (el: HTMLCanvasElement | null) => {
      if (!el) return;
      let v: SkinViewer;
      try {
        v = new SkinViewer({ canvas: el, width, height, zoom: 0.8 });
      } catch {
        setViewerFailed(true);
        return;
      }
      viewer.current = v;
      const walk = new WalkingAnimation();
      walk.speed = 0.5;
      v.animation = walk;
      v.autoRotate = true;
      v.autoRotateSpeed = 0.4;
      const update = () => {
        v.renderPaused = document.hidden || !document.hasFocus();
      };
      update();
      window.addEventListener('focus', update);
      window.addEventListener('blur', update);
      document.addEventListener('visibilitychange', update);
      return () => {
        window.removeEventListener('focus', update);
        window.removeEventListener('blur', update);
        document.removeEventListener('visibilitychange', update);
        viewer.current = null;
        v.dispose();
      };
    },
    [width, height],
  );

  useEffect(() => {
    let current = true;
    viewer.current?.loadSkin(skinUrl, { model: variant === 'slim' ? 'slim' : 'default' })?.then(
      () => current && setFailedSkin(null),
      () => current && setFailedSkin(skinUrl),
    );
    return () => {
      current = false;
    };
  }, [skinUrl, variant]);

  const failure = viewerFailed ? previewFailed : failedSkin === skinUrl ? previewSkinFailed : null;
  const blank = failure !== null;
  useEffect(() => onBlank?.(blank), [blank, onBlank]);
  return (
    <>
      <canvas ref={attach} className={blank ? 'skin3d-canvas blank' : 'skin3d-canvas'} width={width} height={height} />
      {failure && (
        <p className="hint small skin3d-failure" role="alert">
          {failure}
        </p>
      )}
    </>
  );
}
