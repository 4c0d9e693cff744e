// The document libraries that no first screen needs: the EPUB, ZIP, Word and Markdown readers. They
// are a module of their own, fetched and evaluated the first time a book, cover or bundle needs one.
export { default as ePub } from 'epubjs';
export { default as JSZip } from 'jszip';
export { default as mammoth } from 'mammoth';
export { marked } from 'marked';
