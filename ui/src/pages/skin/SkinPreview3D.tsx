import { useEffect, useRef } from 'react';
import { SkinViewer, WalkingAnimation } from 'skinview3d';

export interface SkinPreview3DProps {
  skinUrl: string;
  variant: string;
  width?: number;
  height?: number;
}

// The rotating, walking player model. It renders only while the window is
// visible and focused; a skin that cannot be loaded is ignored.
export function SkinPreview3D({ skinUrl, variant, width = 280, height = 380 }: SkinPreview3DProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const viewer = useRef<SkinViewer | null>(null);

  useEffect(() => {
    if (!canvas.current) return;
    let v: SkinViewer;
    try {
      v = new SkinViewer({ canvas: canvas.current, width, height, zoom: 0.8 });
    } catch {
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
  }, [width, height]);

  useEffect(() => {
    viewer.current?.loadSkin(skinUrl, { model: variant === 'slim' ? 'slim' : 'default' })?.catch(() => {});
  }, [skinUrl, variant]);

  return <canvas ref={canvas} className="skin3d-canvas" width={width} height={height} />;
}
