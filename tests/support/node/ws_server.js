// A web-socket server on the npm package ws, the independent peer of the
// networking tests and benchmark: node ws_server.js PORT MODE [CERT KEY]
// (PORT 0: one the system picks)
//   script  sends a text message in three fragments with a ping between them,
//           prints the pong, echoes each message it gets and, after the
//           second, closes with code 4001
//   refuse  answers every upgrade with 403 and a body of two lines
//   echo    echoes every message as it came (text or binary) until its
//           standard input ends
// With a certificate and its key it listens over TLS. It prints "listening"
// and its port once it listens, a line for each thing it sees, and ends by
// itself.
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const [port, mode, cert, key] = process.argv.slice(2);
const say = (...words) => console.log(...words);
const finish = (status) => setTimeout(() => process.exit(status), 300);
if (mode !== 'echo') setTimeout(() => { say('timed out'); process.exit(1); }, 20000);
else process.stdin.on('end', () => process.exit(0)).resume();

const server = cert ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) })
                    : http.createServer();
server.on('tlsClientError', () => { say('tls refused'); finish(0); });
const refuse = (info, done) => { say('refused', info.req.url); done(false, 403, 'not for you\nsecond line'); finish(0); };
const wss = new WebSocketServer({ server, maxPayload: 1 << 26, verifyClient: mode === 'refuse' ? refuse : undefined });

const checksum = (data) => data.reduce((sum, b) => (sum * 31 + b) >>> 0, 0);
const shown = (data, isBinary) => (isBinary ? `binary ${data.length} ${checksum(data)}` : `text ${data.length} ${data}`);

wss.on('connection', (ws, req) => {
  ws.on('error', (e) => { say('error', e.message); finish(1); });
  if (mode === 'echo') {
    ws.on('message', (data, isBinary) => ws.send(data, { binary: isBinary }));
    return;
  }
  ws.on('close', () => finish(0));
  say('GET', req.url, req.headers.host, req.headers['user-agent'], req.headers['sec-websocket-protocol'] || '-');
  ws.on('pong', (data) => say('pong', data.toString()));
  let got = 0;
  ws.on('message', (data, isBinary) => {
    say('got', shown(data, isBinary));
    ws.send(data, { binary: isBinary });
    if (++got === 2) {
      ws.close(4001, 'done');
      finish(0);
    }
  });
  ws.send('one', { fin: false });
  ws.ping('pi');
  ws.send('two', { fin: false });
  ws.send('three');
});
server.listen(Number(port), '::', () => say('listening', server.address().port));
