// The reader's own fonts, shipped inside the program so that its type looks as designed without
// reaching a font service: the Latin, Cyrillic, Greek and Vietnamese subsets that each family's
// package has (Lora and IBM Plex Mono have no Greek), WOFF2 only, with a stylesheet of their
// @font-face rules taken from the font packages. Each rule keeps its unicode-range, so the page
// loads a subset only when its text has characters of it.
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

const FACES = [
  { pkg: '@fontsource/lora', weights: ['400', '500', '600', '400-italic', '500-italic'] },
  { pkg: '@fontsource/ibm-plex-sans', weights: ['300', '400', '500'] },
  { pkg: '@fontsource/ibm-plex-mono', weights: ['400', '500'] },
];
const SUBSETS = ['latin', 'latin-ext', 'cyrillic', 'cyrillic-ext', 'greek', 'vietnamese'];
// A subset file is named {family}-{subset}-{weight}-{style}.
const subsetOf = (name) => /^[a-z0-9-]+?-((?:latin|cyrillic|greek)(?:-ext)?|vietnamese|math|symbols2?)-\d+-(?:normal|italic)$/.exec(name)?.[1];

// One @font-face rule of a package stylesheet, with the comment that names its subset file.
const RULE = /\/\* ([a-z0-9-]+) \*\/\s*(@font-face \{[^}]*\})/g;

export async function writeBundledFonts(root, outDir) {
  const fontDir = join(outDir, 'assets/fonts');
  await mkdir(fontDir, { recursive: true });
  const rules = [];
  for (const { pkg, weights } of FACES) {
    const pkgDir = join(root, 'node_modules', pkg);
    for (const weight of weights) {
      const css = await readFile(join(pkgDir, `${weight}.css`), 'utf8');
      for (const [, name, rule] of css.matchAll(RULE)) {
        if (!SUBSETS.includes(subsetOf(name))) continue;
        await copyFile(join(pkgDir, 'files', `${name}.woff2`), join(fontDir, `${name}.woff2`));
        rules.push(rule.replace(/src: [^;]*;/, `src: url(fonts/${name}.woff2) format('woff2');`));
      }
    }
  }
  await writeFile(join(outDir, 'assets/fonts.css'), `${rules.join('\n')}\n`);
  return rules.length;
}
