// The host's legacy cipher written with WebCrypto alone, as a browser extension would write it.
// Reads a JSON array of operations on stdin and writes the array of their results on stdout.
// Used by the tests to check that the format is what its header says, not a private one.
import { webcrypto } from 'node:crypto';

const subtle = webcrypto.subtle;
const enc = new TextEncoder();
const dec = new TextDecoder('utf-8', { fatal: true });

const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const unb64 = (text) => new Uint8Array(Buffer.from(text, 'base64'));
const concat = (...parts) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
};

async function splitKey(key) {
  const aes = await subtle.importKey('raw', key.slice(0, 32), 'AES-CBC', false, ['encrypt', 'decrypt']);
  const mac = await subtle.importKey('raw', key.slice(32, 64), { name: 'HMAC', hash: 'SHA-256' }, false, ['sign', 'verify']);
  return { aes, mac };
}

async function seal(key, message) {
  const { aes, mac } = await splitKey(key);
  const iv = webcrypto.getRandomValues(new Uint8Array(16));
  const ct = new Uint8Array(await subtle.encrypt({ name: 'AES-CBC', iv }, aes, enc.encode(message)));
  const tag = new Uint8Array(await subtle.sign('HMAC', mac, concat(iv, ct)));
  return concat(iv, ct, tag);
}

async function open(key, sealed) {
  if (sealed.length < 16 + 16 + 32) return null;
  const { aes, mac } = await splitKey(key);
  const body = sealed.slice(0, sealed.length - 32);
  const tag = sealed.slice(sealed.length - 32);
  if (!(await subtle.verify('HMAC', mac, tag, body))) return null;
  try {
    const plain = await subtle.decrypt({ name: 'AES-CBC', iv: body.slice(0, 16) }, aes, body.slice(16));
    return dec.decode(plain);
  } catch {
    return null;
  }
}

async function derive(password, salt, iterations, length) {
  const base = await subtle.importKey('raw', enc.encode(password), 'PBKDF2', false, ['deriveBits']);
  return new Uint8Array(await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-512', salt, iterations }, base, length * 8));
}

const importPublic = (spki, usage) =>
  subtle.importKey('spki', unb64(spki), usage === 'encrypt' ? { name: 'RSA-OAEP', hash: 'SHA-256' } : { name: 'RSA-PSS', hash: 'SHA-256' }, false, [usage]);
const importPrivate = (pkcs8, usage) =>
  subtle.importKey('pkcs8', unb64(pkcs8), usage === 'decrypt' ? { name: 'RSA-OAEP', hash: 'SHA-256' } : { name: 'RSA-PSS', hash: 'SHA-256' }, false, [usage]);

const operations = {
  async generateRsa() {
    const pair = await subtle.generateKey({ name: 'RSA-OAEP', modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' }, true, ['encrypt', 'decrypt']);
    return {
      publicKey: b64(new Uint8Array(await subtle.exportKey('spki', pair.publicKey))),
      privateKey: b64(new Uint8Array(await subtle.exportKey('pkcs8', pair.privateKey))),
    };
  },
  async encryptWithKey({ key, message }) { return { text: b64(await seal(unb64(key), message)) }; },
  async decryptWithKey({ key, text }) { return { value: await open(unb64(key), unb64(text)) }; },
  async encryptWithPassword({ password, message }) {
    const salt = webcrypto.getRandomValues(new Uint8Array(16));
    const key = await derive(password, salt, 50000, 64);
    return { text: b64(concat(salt, await seal(key, message))) };
  },
  async decryptWithPassword({ password, text }) {
    const whole = unb64(text);
    const key = await derive(password, whole.slice(0, 16), 50000, 64);
    return { value: await open(key, whole.slice(16)) };
  },
  async deriveBits({ password, salt, iterations, length }) {
    return { bits: b64(await derive(password, unb64(salt), iterations, length)) };
  },
  async challengeResponse({ password, challenge, salt }) {
    const key = await derive(password, unb64(salt), 50000, 64);
    const mac = await subtle.importKey('raw', key.slice(32, 64), { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
    return { response: b64(new Uint8Array(await subtle.sign('HMAC', mac, unb64(challenge)))) };
  },
  async rsaEncrypt({ publicKey, message }) {
    const key = await importPublic(publicKey, 'encrypt');
    return { ciphertext: b64(new Uint8Array(await subtle.encrypt({ name: 'RSA-OAEP' }, key, enc.encode(message)))) };
  },
  async rsaDecrypt({ privateKey, ciphertext }) {
    const key = await importPrivate(privateKey, 'decrypt');
    return { plaintext: dec.decode(await subtle.decrypt({ name: 'RSA-OAEP' }, key, unb64(ciphertext))) };
  },
  async rsaVerify({ publicKey, challenge, signature }) {
    const key = await importPublic(publicKey, 'verify');
    return { valid: await subtle.verify({ name: 'RSA-PSS', saltLength: 32 }, key, unb64(signature), unb64(challenge)) };
  },
};

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', async () => {
  const results = [];
  for (const request of JSON.parse(input)) {
    const operation = operations[request.op];
    if (!operation) throw new Error(`unknown operation ${request.op}`);
    results.push(await operation(request));
  }
  process.stdout.write(JSON.stringify(results));
});
