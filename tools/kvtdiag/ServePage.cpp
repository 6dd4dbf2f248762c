#include "ServePage.h"

// A command line and its document: enough to drive every command from a browser.
const std::string_view kServePage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>kvtdiag</title>
<style>
body { font-family: sans-serif; margin: 2em; }
input { width: 40em; }
pre { background: #f4f4f4; padding: 1em; }
</style>
</head>
<body>
<h1>kvtdiag</h1>
<form id="run">
<label>kvtdiag <input id="args" value="identify" autofocus></label>
<button>Run</button>
</form>
<pre id="document"></pre>
<script>
document.getElementById('run').addEventListener('submit', async (event) => {
  event.preventDefault();
  const args = document.getElementById('args').value.trim().split(/\s+/).filter((word) => word !== '');
  const out = document.getElementById('document');
  out.textContent = 'running ...';
  const answer = await fetch('/api/run', {
    method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({args}) });
  out.textContent = JSON.stringify(await answer.json(), null, 2);
});
</script>
</body>
</html>
)html";
