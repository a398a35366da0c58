// The reference side of the web-socket echo benchmark (bench/net.cpp), on
// the npm package ws: node ws_bench_client.js URL COUNT SIZE
// Connects, then makes COUNT round trips one after another, each a binary
// message of SIZE bytes that the echo server sends back; every echo is read
// (its size and its first and last bytes go into a sum). 1000 round trips
// before them warm the interpreter up and are not timed. Prints "seconds S
// sum N": the time from the first timed send to the last echo.
'use strict';
const WebSocket = require('ws');

const [url, countText, sizeText] = process.argv.slice(2);
const count = Number(countText);
const message = Buffer.alloc(Number(sizeText));
for (let i = 0; i < message.length; ++i) message[i] = (i * 7) & 0xff;
setTimeout(() => { console.log('timed out'); process.exit(1); }, 120000).unref();

const ws = new WebSocket(url, { perMessageDeflate: false });
ws.on('error', (e) => { console.log('error', e.message); process.exit(1); });
const warmUp = 1000;
let start = 0n;
let done = -warmUp;
let sum = 0;
ws.on('open', () => ws.send(message));
ws.on('message', (data) => {
  if (done >= 0) sum += data.length + data[0] + data[data.length - 1];
  if (++done === 0) start = process.hrtime.bigint();
  if (done < count) {
    ws.send(message);
    return;
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(`seconds ${seconds} sum ${sum}`);
  ws.terminate();
  process.exit(0);
});
