// Real books for the benchmarks, none of them made here: manuals from a Debian documentation
// package, fetched with apt-get when a benchmark runs and kept in build/ (never committed).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const CACHE = resolve(dirname(fileURLToPath(import.meta.url)), '../build/bench-books');
const PACKAGE = 'texlive-latex-base-doc';
// 1,221 and 345 pages of typeset prose and code.
export const DEBIAN_BOOKS = {
  'source2e.pdf': 'usr/share/doc/texlive-doc/latex/base/source2e.pdf',
  'interface3.pdf': 'usr/share/doc/texlive-doc/latex/l3kernel/interface3.pdf',
};

// Answers { name: path } of the books, or null (with the reason) when the package cannot be had.
export function debianBooks() {
  mkdirSync(CACHE, { recursive: true });
  try {
    let deb = readdirSync(CACHE).find((name) => name.startsWith(`${PACKAGE}_`) && name.endsWith('.deb'));
    if (!deb) {
      execFileSync('apt-get', ['download', PACKAGE], { cwd: CACHE, stdio: 'ignore' });
      deb = readdirSync(CACHE).find((name) => name.startsWith(`${PACKAGE}_`) && name.endsWith('.deb'));
    }
    const books = {};
    for (const [name, inside] of Object.entries(DEBIAN_BOOKS)) {
      books[name] = join(CACHE, inside);
      if (!existsSync(books[name])) {
        execFileSync('sh', ['-c', `dpkg-deb --fsys-tarfile "$1" | tar -x -C "$2" "./$3"`, 'extract', join(CACHE, deb), CACHE, inside]);
      }
    }
    return { books };
  } catch (failure) {
    return { books: null, reason: `${PACKAGE} could not be fetched (${failure.message.split('\n')[0]})` };
  }
}
