// Proves that a sibling script is served from the same folder.
window.appScriptRan = true;
