import { readdirSync, readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

// Every family a stack names is looked up among the machine's fonts as the page starts, and a
// family the machine lacks is looked up in vain, again for every weight and fallback: WebKitGTK
// spent about a tenth of a second of its start on the ten such names the stacks once held. The
// page ships Inter; everything else falls to a generic family, which always resolves.
const shipped = ['Inter'];
const generic = ['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy'];
const cssWide = ['inherit', 'initial', 'unset', 'revert', 'revert-layer'];

// Read from disk (the tests run from the page's folder): the test runner hands a stylesheet
// import over empty, even as raw text. Images count too: an SVG's text looks its fonts up alike.
function filesOf(folder: string, ending: string): Record<string, string> {
  return Object.fromEntries(
    readdirSync(folder, { recursive: true, encoding: 'utf8' })
      .filter((file) => file.endsWith(ending))
      .map((file) => [folder + file, readFileSync(folder + file, 'utf8')]),
  );
}
const sheets = filesOf('src/', '.css');
const images = { ...filesOf('src/', '.svg'), ...filesOf('public/', '.svg') };

// The families of a `font` shorthand follow its size (and line height): "600 14px/1.4 Inter, sans-serif".
const size = String.raw`[\d.]+(?:px|r?em|%|pt|ex|ch|vw|vh|vmin|vmax)|(?:x{0,2}-)?(?:small|large)|medium|smaller|larger`;
const shorthandSize = new RegExp(String.raw`^(?:.*\s)?(?:${size})(?:\s*/\s*\S+)?\s+(.+)$`);

function familiesOf(property: string, value: string): string[] {
  const v = value.trim();
  if (cssWide.includes(v)) return [];
  let list = v;
  if (property === 'font') {
    const m = shorthandSize.exec(v);
    // A shorthand without a size is a system font keyword ("caption", "menu"): a look-up too.
    if (!m) return [v];
    list = m[1];
  }
  return list.split(',').map((f) => f.trim().replace(/^(['"])(.*)\1$/, '$2'));
}

type Declaration = { property: string; value: string };

function declarations(css: string): Declaration[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  return [...text.matchAll(/(?<![\w-])(font-family|font)\s*:\s*([^;{}]+)/g)].map((m) => ({
    property: m[1],
    value: m[2],
  }));
}

// An SVG names its fonts in presentation attributes or in style attributes.
function svgDeclarations(svg: string): Declaration[] {
  const attributes = [...svg.matchAll(/(?<![\w-])(font-family|font)\s*=\s*(["'])(.*?)\2/g)].map((m) => ({
    property: m[1],
    value: m[3],
  }));
  const styles = [...svg.matchAll(/\bstyle\s*=\s*(["'])(.*?)\1/g)].flatMap((m) => declarations(m[2]));
  return [...attributes, ...styles];
}

// A face declaration names the family it makes, and looks nothing up.
function everyStack(): { file: string; families: string[] }[] {
  const found = [
    ...Object.entries(sheets).map(([file, css]) => ({
      file,
      all: declarations(css.replace(/@font-face\s*{[^}]*}/g, '')),
    })),
    ...Object.entries(images).map(([file, svg]) => ({ file, all: svgDeclarations(svg) })),
  ];
  return found.flatMap(({ file, all }) => all.map((d) => ({ file, families: familiesOf(d.property, d.value) })));
}

describe('font stacks', () => {
  it('reads the families of stylesheets and SVG attributes, quoted or not, and of the shorthand after its size', () => {
    const cases: [string, string, string[]][] = [
      [
        'font-family',
        "Inter, 'Segoe UI', \"Helvetica Neue\", sans-serif",
        ['Inter', 'Segoe UI', 'Helvetica Neue', 'sans-serif'],
      ],
      ['font-family', 'inherit', []],
      ['font', 'inherit', []],
      ['font', '600 14px/1.4 Inter, Arial, sans-serif', ['Inter', 'Arial', 'sans-serif']],
      ['font', 'italic small monospace', ['monospace']],
      ['font', 'caption', ['caption']],
    ];
    for (const [property, value, families] of cases) expect(familiesOf(property, value)).toEqual(families);
    expect(declarations('a { font: 12px Consolas; } /* font-family: Arial; */ b{font-family:x}')).toEqual([
      { property: 'font', value: '12px Consolas' },
      { property: 'font-family', value: 'x' },
    ]);
    expect(svgDeclarations(`<text font-family="Inter, Arial" style="fill: red; font: 9px 'A B'"/>`)).toEqual([
      { property: 'font-family', value: 'Inter, Arial' },
      { property: 'font', value: "9px 'A B'" },
    ]);
  });

  it('name only the shipped type and generic families, in every stylesheet and image of the page', () => {
    expect(sheets['src/styles/app.css']).toMatch(/font-family/);
    expect(images['public/logo.svg']).toMatch(/font-family/);
    const foreign = everyStack().flatMap(({ file, families }) =>
      families.filter((f) => !shipped.includes(f) && !generic.includes(f)).map((f) => `${file}: ${f}`),
    );
    expect([...new Set(foreign)]).toEqual([]);
  });

  it('end every stack with a generic family, for text the shipped type does not cover', () => {
    const unended = everyStack()
      .filter(({ families }) => families.length && !generic.includes(families[families.length - 1]))
      .map(({ file, families }) => `${file}: ${families.join(', ')}`);
    expect(unended).toEqual([]);
  });
});
