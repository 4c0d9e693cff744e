import assert from 'node:assert/strict';
import { test } from 'node:test';

import { isNonPublicHost, outsideAddressFetch } from '../../lib/discovery/outside-address.js';

const SERVICE = 'http://127.0.0.2:9000/';

test('an address from an answer is fetched from the service\'s own host, or over https from a public one', () => {
  const cases = [
    ['http://127.0.0.2:9000/covers/1.jpg', true],
    ['http://127.0.0.2:1234/covers/1.jpg', true],
    ['https://covers.example.org/1.jpg', true],
    ['https://93.184.216.34/1.jpg', true],
    ['https://[2606:4700::1111]/1.jpg', true],
    ['http://covers.example.org/1.jpg', false],
    ['http://127.0.0.3/1.jpg', false],
    ['https://127.0.0.1/1.jpg', false],
    ['https://2130706433/1.jpg', false],
    ['https://0x7f.0.0.1/1.jpg', false],
    ['https://localhost/1.jpg', false],
    ['https://cover.localhost./1.jpg', false],
    ['https://10.0.0.8/1.jpg', false],
    ['https://172.20.1.1/1.jpg', false],
    ['https://192.168.0.1/1.jpg', false],
    ['https://169.254.169.254/latest/meta-data', false],
    ['https://100.100.0.1/1.jpg', false],
    ['https://[::1]/1.jpg', false],
    ['https://[::ffff:127.0.0.1]/1.jpg', false],
    ['https://[fe80::1]/1.jpg', false],
    ['https://[fd00::5]/1.jpg', false],
    ['ftp://covers.example.org/1.jpg', false],
    ['not an address', false],
  ];
  for (const [address, allowed] of cases) assert.equal(outsideAddressFetch(address, SERVICE) !== null, allowed, address);
});

test('the host is asked to hold every hop to the rule, the service\'s host excepted', () => {
  assert.deepEqual(outsideAddressFetch('https://covers.example.org/a b.jpg', SERVICE), {
    address: 'https://covers.example.org/a%20b.jpg', init: { addressRule: 'public', trustedHost: '127.0.0.2' },
  });
  // Without a service address no host is trusted.
  assert.deepEqual(outsideAddressFetch('https://covers.example.org/1.jpg', 'not set')?.init, { addressRule: 'public', trustedHost: '' });
  assert.equal(outsideAddressFetch('http://127.0.0.2/1.jpg', 'not set'), null);
});

test('plainly private host names are told apart from names left to the host', () => {
  assert.deepEqual(['localhost', '127.9.9.9', '0.0.0.0', '[::]', '[64:ff9b::a00:1]', 'example.org', '8.8.8.8', '[64:ff9b::808:808]'].map(isNonPublicHost),
    [true, true, true, true, true, false, false, false]);
});
