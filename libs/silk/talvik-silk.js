'use strict';
// Decodes SILK voice messages to 24 kHz mono 16-bit PCM (and encodes PCM for fixtures) through
// silk-wasm, for one long-lived caller on stdin/stdout.
//
// Each request is one JSON line followed by `bytes` raw bytes:
//   {"op":"decode","bytes":N}            N bytes of a voice file
//   {"op":"encode","bytes":N,"rate":R}   N bytes of mono s16le PCM at R Hz
// Each answer is one JSON line, followed by `bytes` raw bytes when "ok" is true:
//   {"ok":true,"bytes":M,"rate":24000,"damaged":false}
//   {"ok":false,"error":"..."}
// The first line written is {"ready":true} or, when silk-wasm cannot be loaded, {"ready":false,...}.
// Nothing here opens files or runs programs: the bytes come from the caller.

const OUTPUT_RATE = 24000;
// The app caps a message at 60 s; ten minutes of packets is far past any real one and keeps a
// crafted file from decoding into gigabytes.
const MAX_PACKETS = 30000;
const MAX_OUTPUT_BYTES = 10 * 60 * OUTPUT_RATE * 2;

let silk;
try {
    silk = require('silk-wasm');
} catch (error) {
    process.stdout.write(JSON.stringify({ready: false, error: 'silk-wasm: ' + error.message}) + '\n');
    process.exit(3);
}

const MAGIC = Buffer.from('#!SILK_V3', 'latin1');

// The packets up to the first damage: a negative length ends the stream, a length past the end or a
// lone trailing byte is damage. silk-wasm wants the 0x02 mark before the magic, so it is always added.
function packetsOf(voice) {
    let start;
    if (voice.length >= 10 && voice[0] === 0x02 && voice.subarray(1, 10).equals(MAGIC))
        start = 10;
    else if (voice.length >= 9 && voice.subarray(0, 9).equals(MAGIC))
        start = 9;
    else
        throw new Error('not a SILK v3 file');
    const ends = [];
    let offset = start;
    let damaged = false;
    while (offset < voice.length) {
        if (offset + 2 > voice.length) {
            damaged = true;
            break;
        }
        const length = voice.readInt16LE(offset);
        if (length < 0)
            break;
        if (offset + 2 + length > voice.length || ends.length >= MAX_PACKETS) {
            damaged = true;
            break;
        }
        offset += 2 + length;
        ends.push(offset);
    }
    if (ends.length === 0)
        throw new Error('no voice packets');
    return {start, ends, damaged, voice};
}

function streamOf(packets, count) {
    return Buffer.concat([Buffer.from([0x02]), MAGIC, packets.voice.subarray(packets.start, packets.ends[count - 1])]);
}

async function tryDecode(stream) {
    try {
        const result = await silk.decode(stream, OUTPUT_RATE);
        return result.data.length > 0 ? result.data : null;
    } catch {
        return null;
    }
}

async function decode(voice) {
    const packets = packetsOf(voice);
    let pcm = await tryDecode(streamOf(packets, packets.ends.length));
    let damaged = packets.damaged;
    if (!pcm) {
        // A packet the decoder rejects: keep the longest prefix that decodes, found by halving.
        damaged = true;
        let good = 0;
        let bad = packets.ends.length;
        let best = null;
        while (bad - good > 1) {
            const middle = Math.floor((good + bad) / 2);
            const attempt = await tryDecode(streamOf(packets, middle));
            if (attempt) {
                good = middle;
                best = attempt;
            } else {
                bad = middle;
            }
        }
        if (!best)
            throw new Error('the SILK data does not decode');
        pcm = best;
    }
    if (pcm.length > MAX_OUTPUT_BYTES) {
        pcm = pcm.subarray(0, MAX_OUTPUT_BYTES);
        damaged = true;
    }
    return {pcm, damaged};
}

async function answer(header, body) {
    if (header.op === 'decode') {
        const {pcm, damaged} = await decode(body);
        return {head: {ok: true, bytes: pcm.length, rate: OUTPUT_RATE, damaged}, body: pcm};
    }
    if (header.op === 'encode') {
        const rate = Number(header.rate);
        if (body.length % 2 !== 0)
            throw new Error('PCM must be whole 16-bit samples');
        const result = await silk.encode(body, rate);
        return {head: {ok: true, bytes: result.data.length}, body: result.data};
    }
    throw new Error('unknown request');
}

function write(head, body) {
    process.stdout.write(JSON.stringify(head) + '\n');
    if (body && body.length)
        process.stdout.write(Buffer.from(body.buffer, body.byteOffset, body.length));
}

// Requests are handled one at a time in arrival order.
let pending = Buffer.alloc(0);
let header = null;
let busy = false;

async function pump() {
    if (busy)
        return;
    busy = true;
    for (;;) {
        if (!header) {
            const newline = pending.indexOf(0x0a);
            if (newline < 0)
                break;
            const line = pending.subarray(0, newline).toString('utf8');
            pending = pending.subarray(newline + 1);
            try {
                header = JSON.parse(line);
            } catch {
                write({ok: false, error: 'bad request line'});
                continue;
            }
            if (!Number.isSafeInteger(header.bytes) || header.bytes < 0) {
                header = null;
                write({ok: false, error: 'bad request length'});
                continue;
            }
        }
        if (pending.length < header.bytes)
            break;
        const body = Buffer.from(pending.subarray(0, header.bytes));
        pending = pending.subarray(header.bytes);
        const request = header;
        header = null;
        try {
            const {head, body: out} = await answer(request, body);
            write(head, out);
        } catch (error) {
            write({ok: false, error: String(error && error.message ? error.message : error)});
        }
    }
    busy = false;
}

process.stdin.on('data', chunk => {
    pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
    pump();
});
process.stdin.on('end', () => process.exit(0));
write({ready: true});
