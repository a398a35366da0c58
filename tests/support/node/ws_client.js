// A web-socket client on the npm package ws, the independent peer of the
// networking tests' servers: node ws_client.js URL MODE [PROOF1 PROOF2]
//   raw    sends "hi" as text, then a binary message in three fragments with
//          a ping between them; prints the pong and every message it gets,
//          and after the third closes with code 4001
//   greet  answers the server's greeting (the banner comes as one binary
//          message) with the proof words, then sends one framed packet
// It ends by itself; ws itself checks the server's accept value and that the
// server's frames are not masked.
'use strict';
const WebSocket = require('ws');

const [url, mode, proof1, proof2] = process.argv.slice(2);
const say = (...words) => console.log(...words);
const finish = (status) => setTimeout(() => process.exit(status), 300);
setTimeout(() => { say('timed out'); process.exit(1); }, 20000);

const checksum = (data) => data.reduce((sum, b) => (sum * 31 + b) >>> 0, 0);
const shown = (data, isBinary) => (isBinary ? `binary ${data.length} ${checksum(data)}` : `text ${data.length} ${data}`);
const words = (...values) => {
  const out = Buffer.alloc(4 * values.length);
  values.forEach((v, i) => out.writeUInt32LE(v >>> 0, 4 * i));
  return out;
};

const ws = new WebSocket(url);
ws.on('unexpected-response', (req, res) => { say('refused', res.statusCode); finish(1); });
ws.on('error', (e) => { say('error', e.message); finish(1); });
ws.on('close', (code) => { say('closed', code); finish(0); });
ws.on('pong', (data) => say('pong', data.toString()));
ws.on('open', () => {
  say('open');
  if (mode === 'greet') return;
  ws.send('hi');
  ws.send(Buffer.from('ab'), { binary: true, fin: false });
  ws.ping('png');
  ws.send(Buffer.from('cd'), { binary: true, fin: false });
  ws.send(Buffer.alloc(200, 'e'), { binary: true });
});
let got = 0;
ws.on('message', (data, isBinary) => {
  if (mode === 'greet') {
    say('got', data.toString('hex'));
    if (got++ === 0) {
      ws.send(Buffer.concat([words(Number(proof1), Number(proof2), 16, 0)]));
    } else {
      const payload = Buffer.from('framed by ws');
      ws.send(Buffer.concat([words(0xdeadc0de, 12, payload.length), payload]));
      setTimeout(() => ws.terminate(), 300);
    }
    return;
  }
  say('got', shown(data, isBinary));
  if (++got === 3) {
    ws.close(4001, 'bye');
    setTimeout(() => ws.terminate(), 500);
  }
});
