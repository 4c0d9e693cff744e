// Asks for the chunk of document libraries before MuPDF's module (which waits for its WebAssembly)
// is evaluated, so that the chunk loads and runs meanwhile.
import('./document-libraries.js').catch((failure) => console.error('the document libraries did not load:', failure));
