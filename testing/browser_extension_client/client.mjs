// A reference browser extension for the application's loopback channel, written with what a
// browser gives an extension: WebSocket and WebCrypto. Node 22 has WebSocket built in, Node 20
// with `--experimental-websocket`; elsewhere the `ws` module (Debian: node-ws) stands in.
//
// It reads commands, one JSON object per line, on stdin and answers each with one JSON line on
// stdout, so that a test can drive it step by step:
//   {"cmd":"discover","first":49275,"count":20}   finds the server: the first port whose first
//        message is "Trelvane"  -> {"port":p} or {"port":null}
//   {"cmd":"identity","name":"..."}              a new authorization id and 64-byte key
//        -> {"authorizationId","secretKey","link"} (the browser-setup link, values encoded)
//   {"cmd":"verify","code":"123456","requestId":n} -> {"frame":{...},"response":{...}|null}
//   {"cmd":"request","body":{...},"requestId":n[,"authorizationId","secretKey","ciphertext"]}
//        -> {"frame":{...},"response":{...}|null}  (the answer frame and its decrypted body)
//   {"cmd":"raw","text":"..."}                   sends any text -> {"answer":"..."}
//   {"cmd":"send","text":"..."}                  sends any text, waits for nothing -> {}
//   {"cmd":"binary"}                             sends a binary frame -> {}
//   {"cmd":"silence","ms":n}                     -> {"messages":[...]} received meanwhile
//   {"cmd":"pushes"}                             -> {"pushes":[...]} decrypted pushes so far
//   {"cmd":"closed","ms":n}                      -> {"code","reason"} or {"code":null}
//   {"cmd":"reconnect"}                          a new connection to the same port -> {"greeting"}
//   {"cmd":"seal","text"} / {"cmd":"open","text"} the cipher alone -> {"text"} ({"text":null})
//   {"cmd":"flood","port":p,"count":n,"ms":t}    a hostile local program: opens n connections at
//        once, each sending a WebSocket handshake and then nothing, and holds them; answers when
//        each was greeted or ended, or after t ms -> {"greeted","ended"}
//   {"cmd":"exit"}
import { webcrypto } from 'node:crypto';
import { createConnection } from 'node:net';
import { createInterface } from 'node:readline';

const WebSocketClient = globalThis.WebSocket ?? (await import('ws')).default;
const subtle = webcrypto.subtle;
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true });
const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');
const fromBase64 = (text) => new Uint8Array(Buffer.from(text, 'base64'));

// The frame cipher: AES-256-CBC under key[0..32), then HMAC-SHA-256 under key[32..64) over
// IV || CT; the text is Base64(IV || CT || TAG).
async function keysOf(key) {
  return {
    aes: await subtle.importKey('raw', key.slice(0, 32), 'AES-CBC', false, ['encrypt', 'decrypt']),
    mac: await subtle.importKey('raw', key.slice(32, 64), { name: 'HMAC', hash: 'SHA-256' }, false,
      ['sign', 'verify']),
  };
}

async function seal(key, text) {
  const { aes, mac } = await keysOf(key);
  const iv = webcrypto.getRandomValues(new Uint8Array(16));
  const ct = new Uint8Array(await subtle.encrypt({ name: 'AES-CBC', iv }, aes, encoder.encode(text)));
  const body = new Uint8Array([...iv, ...ct]);
  const tag = new Uint8Array(await subtle.sign('HMAC', mac, body));
  return toBase64(new Uint8Array([...body, ...tag]));
}

async function open(key, text) {
  const bytes = fromBase64(text);
  if (bytes.length < 64 || (bytes.length - 48) % 16 !== 0) return null;
  const { aes, mac } = await keysOf(key);
  const body = bytes.slice(0, bytes.length - 32);
  if (!(await subtle.verify('HMAC', mac, bytes.slice(bytes.length - 32), body))) return null;
  try {
    const plain = await subtle.decrypt({ name: 'AES-CBC', iv: body.slice(0, 16) }, aes, body.slice(16));
    return decoder.decode(plain);
  } catch {
    return null;
  }
}

const state = { socket: null, port: null, inbox: [], waiters: [], pushes: [], close: null,
  authorizationId: null, key: null, flood: [] };

function connect(port) {
  return new Promise((resolve) => {
    const socket = new WebSocketClient(`ws://127.0.0.1:${port}/`);
    let settled = false;
    const done = (value) => { if (!settled) { settled = true; clearTimeout(timer); resolve(value); } };
    // A port held by another program may accept the connection and never answer.
    const timer = setTimeout(() => { done(null); socket.close(); }, 500);
    socket.addEventListener('error', () => done(null));
    socket.addEventListener('close', (event) => {
      done(null);
      if (state.socket === socket) state.close = { code: event.code, reason: event.reason };
    });
    socket.addEventListener('message', (event) => {
      if (!settled) {
        done(event.data === 'Trelvane' ? socket : null);
        if (event.data !== 'Trelvane') socket.close();
        return;
      }
      onMessage(event.data);
    });
  });
}

// Pushes are kept apart (decrypted); every other message goes to the inbox.
function onMessage(data) {
  let frame = null;
  try { frame = JSON.parse(data); } catch { /* kept as text */ }
  if (frame && typeof frame === 'object' && 'encryptedMessage' in frame) {
    state.pushes.push(open(state.key, frame.encryptedMessage).then((t) => (t === null ? null : JSON.parse(t))));
    return;
  }
  state.inbox.push(data);
  for (const waiter of state.waiters.splice(0)) waiter();
}

// The next message for which `matches` holds (answers may come out of order).
async function nextMessage(matches) {
  for (;;) {
    const at = state.inbox.findIndex(matches);
    if (at >= 0) return state.inbox.splice(at, 1)[0];
    await new Promise((resolve) => state.waiters.push(resolve));
  }
}

async function request(command) {
  const id = command.authorizationId ?? state.authorizationId;
  const key = command.secretKey ? fromBase64(command.secretKey) : state.key;
  const ciphertext = command.ciphertext ?? (await seal(key, JSON.stringify(command.body)));
  state.socket.send(JSON.stringify({ authorizationId: id, encryptedRequest: ciphertext,
    requestId: command.requestId }));
  const text = await nextMessage((m) => {
    try { return JSON.parse(m).requestId === command.requestId; } catch { return false; }
  });
  const frame = JSON.parse(text);
  let response = null;
  if (typeof frame.encryptedResponse === 'string') {
    const plain = await open(key, frame.encryptedResponse);
    response = plain === null ? null : JSON.parse(plain);
  }
  return { frame, text, response };
}

const commands = {
  async discover({ first, count }) {
    for (let port = first; port < first + count; ++port) {
      const socket = await connect(port);
      if (socket) {
        Object.assign(state, { socket, port });
        return { port };
      }
    }
    return { port: null };
  },
  async identity({ name }) {
    state.authorizationId = webcrypto.randomUUID();
    state.key = webcrypto.getRandomValues(new Uint8Array(64));
    const secretKey = toBase64(state.key);
    const query = [['authorizationId', state.authorizationId], ['secretKey', secretKey], ['name', name]]
      .map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&');
    return { authorizationId: state.authorizationId, secretKey, link: `trelvane://browser-setup?${query}` };
  },
  verify: ({ code, requestId }) => request({ body: { request: 'verifySetupCode', code }, requestId }),
  request,
  async raw({ text }) {
    const before = state.inbox.length;
    state.socket.send(text);
    return { answer: await nextMessage((_, index) => index >= before) };
  },
  async send({ text }) {
    state.socket.send(text);
    return {};
  },
  async binary() {
    state.socket.send(new Uint8Array([1, 2, 3]));
    return {};
  },
  async silence({ ms }) {
    await new Promise((resolve) => setTimeout(resolve, ms));
    return { messages: state.inbox.splice(0) };
  },
  async pushes() {
    return { pushes: await Promise.all(state.pushes) };
  },
  async closed({ ms }) {
    const until = Date.now() + ms;
    while (!state.close && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 10));
    return state.close ?? { code: null };
  },
  async reconnect() {
    state.close = null;
    state.socket = await connect(state.port);
    return { greeting: state.socket !== null };
  },
  async flood({ port, count, ms }) {
    let greeted = 0;
    let ended = 0;
    const settled = Array.from({ length: count }, () => new Promise((resolve) => {
      const socket = createConnection({ host: '127.0.0.1', port });
      state.flood.push(socket);
      let done = false;
      const settle = (wasGreeted) => {
        if (done) return;
        done = true;
        if (wasGreeted) greeted += 1; else ended += 1;
        resolve();
      };
      socket.on('connect', () => socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`
        + 'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n'
        + `Sec-WebSocket-Key: ${toBase64(webcrypto.getRandomValues(new Uint8Array(16)))}\r\n\r\n`));
      socket.on('data', (data) => { if (data.includes('Trelvane')) settle(true); });
      socket.on('error', () => settle(false));
      socket.on('close', () => settle(false));
    }));
    await Promise.race([Promise.all(settled), new Promise((resolve) => setTimeout(resolve, ms))]);
    return { greeted, ended };
  },
  async seal({ text }) {
    return { text: await seal(state.key, text) };
  },
  async open({ text }) {
    return { text: await open(state.key, text) };
  },
};

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  if (!line.trim()) continue;
  const command = JSON.parse(line);
  if (command.cmd === 'exit') break;
  let result;
  try {
    result = await commands[command.cmd](command);
  } catch (error) {
    result = { failure: String(error) };
  }
  process.stdout.write(`${JSON.stringify(result)}\n`);
}
process.exit(0);
