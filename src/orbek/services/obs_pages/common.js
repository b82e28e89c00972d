// Shared by both overlay pages: scaling, colours, fonts and the socket with its reconnect.
'use strict';
const Overlay = (() => {
  const has = (o, k) => o !== null && typeof o === 'object' && o[k] !== undefined && o[k] !== null;
  // The stored value, or the fallback only when the key is absent or null (zero stays zero).
  const val = (o, k, fb) => (has(o, k) ? o[k] : fb);
  // A text value; an empty text (or a value that is not text) takes the fallback.
  const str = (o, k, fb) => {
    const v = val(o, k, fb);
    return typeof v === 'string' && v !== '' ? v : fb;
  };
  const num = (o, k, fb) => {
    const v = val(o, k, fb);
    return typeof v === 'number' && isFinite(v) ? v : fb;
  };
  // 0xAARRGGBB as CSS, alpha kept.
  const color = (v) => {
    if (typeof v !== 'number' || !isFinite(v)) return '#FFFFFF';
    const n = v >>> 0;
    const a = (n >>> 24) & 255, r = (n >>> 16) & 255, g = (n >>> 8) & 255, b = n & 255;
    if (a === 255) return '#' + [r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('').toUpperCase();
    return 'rgba(' + r + ',' + g + ',' + b + ',' + (a / 255).toFixed(3) + ')';
  };
  // A CSS string literal for any text: every character outside a small safe set as a hex escape.
  const cssString = (s) => "'" + String(s).replace(/[^A-Za-z0-9 _-]/g, (c) => '\\' + c.codePointAt(0).toString(16).padStart(6, '0')) + "'";
  const fontStack = (family) => cssString(family) + ', sans-serif';
  const loadFont = (family, builtIn) => {
    if (typeof family !== 'string' || family === '' || builtIn.includes(family)) return;
    const id = 'obs-font-' + family.replace(/[^A-Za-z0-9-]/g, '');
    if (document.getElementById(id)) return;
    const style = document.createElement('style');
    style.id = id;
    style.textContent = '@font-face{font-family:' + cssString(family) + ";src:url('/obs-font?f=" +
      encodeURIComponent(family) + "')}";
    document.head.appendChild(style);
  };
  const imageUrl = (path) => '/obs-bg?f=' + encodeURIComponent(path);
  const scale = () => {
    const s = Math.min(window.innerWidth / 1920, window.innerHeight / 1080);
    document.body.style.setProperty('transform', 'scale(' + s + ')');
  };
  // Lines of text as nodes: each line feed a line break; nothing is parsed as markup.
  const appendLines = (parent, text) => {
    String(text).split('\n').forEach((line, i) => {
      if (i > 0) parent.appendChild(document.createElement('br'));
      parent.appendChild(document.createTextNode(line));
    });
  };
  // A socket to path that reconnects 2000 ms after it closes; onMessage gets each parsed object.
  const connect = (path, onMessage) => {
    const open = () => {
      let ws;
      try {
        ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + path);
      } catch (e) {
        setTimeout(open, 2000);
        return;
      }
      ws.onmessage = (ev) => {
        let data;
        try { data = JSON.parse(ev.data); } catch (e) { return; }
        if (data && typeof data === 'object') onMessage(data);
      };
      ws.onclose = () => setTimeout(open, 2000);
      ws.onerror = () => { try { ws.close(); } catch (e) { /* closing anyway */ } };
    };
    open();
  };
  // Polls url() every 500 ms; onData gets each parsed answer of status 200.
  const poll = (url, onData) => {
    setInterval(() => {
      fetch(url(), { cache: 'no-store' })
        .then((r) => (r.status === 200 ? r.json() : null))
        .then((d) => { if (d && typeof d === 'object') onData(d); })
        .catch(() => {});
    }, 500);
  };
  window.addEventListener('resize', scale);
  return { has, val, str, num, color, cssString, fontStack, loadFont, imageUrl, scale, appendLines, connect, poll };
})();
