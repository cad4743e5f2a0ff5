// The page's messages to the plug-in, from the one table the plug-in's build reads too
// (webview/PageMessages.json): which window event a watcher turns into each message, and
// which messages the page posts straight onto the plug-in's queue.
import table from '../../../webview/PageMessages.json';

export interface PageMessageEntry {
  name: string;
  payload: 'text' | 'json' | 'stored json' | 'empty';
  postedBy: 'init script' | 'web midi' | 'watcher' | 'web app';
  pageEvents?: string[];
  repeats?: 'always' | 'when changed';
  keptWhenEmpty?: boolean;
  answeredAtAnySize?: boolean;
  handler?: boolean;
  slot?: boolean;
}

export const pageMessages: readonly PageMessageEntry[] = table.messages as PageMessageEntry[];

function entry(message: string, postedBy: PageMessageEntry['postedBy']): PageMessageEntry {
  const found = pageMessages.find((m) => m.name === message);
  if (!found || found.postedBy !== postedBy)
    throw new Error(`"${message}" is not a page message posted by the ${postedBy} (webview/PageMessages.json)`);
  return found;
}

/** The window event the page dispatches for a message that a plug-in watcher posts. */
export function pageEvent(message: string): string {
  return entry(message, 'watcher').pageEvents![0];
}

/** The key of a message the page posts only when it differs from the last one the host holds. */
export function whenChanged(message: string): string {
  const found = pageMessages.find((m) => m.name === message);
  if (!found || found.repeats !== 'when changed')
    throw new Error(`"${message}" is not a page message posted only when changed (webview/PageMessages.json)`);
  return found.name;
}

/**
 * Posts a message the page itself puts on the plug-in's queue: through its handler where the
 * plug-in made one, else straight onto the queue. False outside the plug-in.
 */
export function postToPlugin(message: string, data: string): boolean {
  const type = entry(message, 'web app').name;
  const handler = window.webkit?.messageHandlers?.[type];
  if (handler && typeof handler.postMessage === 'function') handler.postMessage(data);
  else if (Array.isArray(window.__pluginMsgQueue)) window.__pluginMsgQueue.push({ type, data });
  else return false;
  return true;
}
