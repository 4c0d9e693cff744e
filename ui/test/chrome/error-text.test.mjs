import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';

describe('sanitizeErrMsg', () => {
  it('says "unknown error" for a failure without a text', () => {
    for (const failure of [null, undefined, '', '   ', new Error(''), {}, { message: '' }]) {
      assert.equal(sanitizeErrMsg(failure), 'unknown error', `for ${JSON.stringify(failure)}`);
    }
  });

  it('shows the text of a host failure, which arrives as a plain string', () => {
    const cases = [
      ['the book id must be one plain file name', 'the book id must be one plain file name'],
      [new Error('Failed to fetch'), 'Failed to fetch'],
      [new TypeError('x is not a function'), 'x is not a function'],
      [{ name: 'NotAllowedError', message: '' }, 'NotAllowedError'],
      [{ message: 'a record with a message' }, 'a record with a message'],
      [404, '404'],
    ];
    for (const [failure, expected] of cases) assert.equal(sanitizeErrMsg(failure), expected);
  });

  it('hides file paths and keeps web addresses', () => {
    const cases = [
      ['failed to open C:\\Users\\ann\\Books\\a.pdf (os error 2)', 'failed to open [path] (os error 2)'],
      ['C:/data/x.epub, code 5', '[path], code 5'],
      ['/home/ann/My Books/x.pdf', '[path] Books/x.pdf'],
      ['No such file: /tmp/orvel/book.pdf', 'No such file: [path]'],
      ['cannot read /Users/bo/a.epub or /var/lib/x', 'cannot read [path] or [path]'],
      ['d:\\x.pdf,e:\\y.pdf', '[path],[path]'],
      ['(in /tmp/a.txt)', '(in [path])'],
      ['https://x', 'https://x'],
      ['GET https://catalog.example.org/books?q=a failed', 'GET https://catalog.example.org/books?q=a failed'],
      ['see http://127.0.0.2:8080/tmp/file for details', 'see http://127.0.0.2:8080/tmp/file for details'],
      ['file:///home/ann/a.pdf is gone', 'file://[path] is gone'],
      ['error:/tmp/z', 'error:[path]'],
      ['status 500 (internal)', 'status 500 (internal)'],
    ];
    for (const [text, expected] of cases) assert.equal(sanitizeErrMsg(text), expected, text);
  });

  it('cuts the text after the paths are replaced at 120 characters, without an ellipsis', () => {
    assert.equal(sanitizeErrMsg('x'.repeat(300)), 'x'.repeat(120));
    assert.equal(sanitizeErrMsg('y'.repeat(120)), 'y'.repeat(120));
    const longPath = `at /home/${'a'.repeat(200)}/b.pdf end`;
    assert.equal(sanitizeErrMsg(longPath), 'at [path] end');
  });

  it('never cuts a character outside the basic plane in half', () => {
    const text = `${'x'.repeat(119)}😀 and more`;
    assert.equal(sanitizeErrMsg(text), 'x'.repeat(119));
  });
});
