// The short panel the version badge opens.
import type { Controller } from '../app/controller';
import { dialogFocus } from './dialogFocus';
import { h } from './dom';

declare const __APP_VERSION__: string;

const ISSUES = [
  'Inside the plug-in, chord and scale changes made in the first seconds after the window opens may not reach the plug-in: it starts listening a few seconds after the page appears.',
  'The four hexatonic scales are only reachable through bridges (dashed): no single semitone step leads to or from them.',
];

export function knownIssuesView(app: Controller): HTMLElement {
  const close = () => app.setKnownIssues(false);
  const panel = h(
    'div',
    { class: 'overlay', id: 'known-issues', hidden: true, onclick: (e: Event) => e.target === panel && close() },
    h(
      'div',
      { class: 'dialog', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'ki-title' },
      h('h2', { id: 'ki-title' }, 'Known issues'),
      h('p', { class: 'hint', id: 'ki-version' }),
      h('ul', {}, ...ISSUES.map((t) => h('li', {}, t))),
      h('button', { class: 'small', id: 'ki-close', onclick: close }, 'Close'),
    ),
  );
  const focus = dialogFocus(panel);
  // Captured, so the dialog on top takes Escape before anything under it.
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape' || !app.knownIssuesOpen) return;
      e.preventDefault();
      close();
    },
    true,
  );
  const render = () => {
    const open = app.knownIssuesOpen;
    if (panel.hidden === !open) return;
    panel.hidden = !open;
    const build = window.__pluginBuild ? ` (${window.__pluginBuild})` : '';
    panel.querySelector('#ki-version')!.textContent = `Web app ${__APP_VERSION__}${window.__pluginVersion ? ` · plug-in ${window.__pluginVersion}${build}` : ''}`;
    if (open) focus.opened(panel.querySelector<HTMLButtonElement>('#ki-close')!);
    else focus.closed();
  };
  app.subscribe(render);
  return panel;
}
