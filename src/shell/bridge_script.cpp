/*
 * Supplies two JavaScript texts that run inside the page. The first turns page calls into JSON
 * messages of kind, name and args, posts them to the native message handler and settles a promise
 * from the ok or err member of the JSON reply. In the other direction, events, progress messages
 * and dropped paths enter through dispatch, deliver and setDroppedPaths on a second global object.
 * The second script catches link clicks and passes them to the first one's opener call, so the
 * bridge must be in place by the time a link is clicked. Both functions return views of string
 * literals, which stay valid for the whole run.
 */
#include "shell/bridge_script.h"

namespace vorn_lib::shell {

// The guard at the top makes a second run in the same page do nothing, so existing listeners and
// channels survive. A handler is stored only after the native side has accepted event.listen, so a
// refused subscription leaves nothing behind, and the ended flag lets each subscription send
// event.unlisten once at most. dispatch walks a copy of the handlers, so one may unsubscribe
// during delivery, and an exception in one does not stop the rest. A channel is dropped when its
// call settles; progress arriving later is ignored. The theme observer first waits for the root
// element, which may not exist yet when the script runs.
std::string_view bridge_script() {
  return R"JS((() => {
  "use strict";
  if (window.__VORN__) return;

  // The page-side interface of the shell:
  //   invoke(command, args?)  -> Promise of the answer; rejects with the command error string,
  //                              or with an Error when the call machinery fails.
  //   listen(event, handler)  -> Promise of a function that ends the subscription;
  //                              handler({ event, payload }).
  //   app.getVersion(), app.getName(), process.exit(code?), process.relaunch(),
  //   opener.openUrl(url),
  //   webview.print(title)    -> platform calls, checked against the page's grants; print
  //                              opens the print dialog for the page, the job named title.
  //   opener.openUrl(url)     -> platform calls, checked against the page's grants.
  //   updater.check()         -> Promise of null (no update) or an update handle: { rid, version,
  //                              currentVersion, body, date, download(onEvent), install(),
  //                              downloadAndInstall(onEvent) }; onEvent receives, in order,
  //                              { event: "Started", data: { contentLength } }, then
  //                              { event: "Progress", data: { chunkLength } } per chunk, then
  //                              { event: "Finished" }.
  //   takeDroppedPaths()      -> full paths of the files of the latest drop on the window, in
  //                              order; they are set by the native drag handling before the
  //                              page's drop event fires, and cleared by this call.
  const listeners = new Map();
  let nextListener = 1;
  const channels = new Map();
  let nextChannel = 1;
  let droppedPaths = [];

  // Finds a value JSON cannot carry to the native side (functions, symbols, big integers);
  // such a call must fail instead of losing the value silently.
  function unsendable(root) {
    const stack = [[root, "args"]];
    const seen = new Set();
    while (stack.length) {
      const [value, where] = stack.pop();
      const type = typeof value;
      if (type === "function" || type === "symbol" || type === "bigint")
        return where + " is a " + type + " and cannot be sent to the native side";
      if (value === null || type !== "object") continue;
      if (seen.has(value)) return where + " refers to itself and cannot be sent to the native side";
      seen.add(value);
      if (typeof value.toJSON === "function") continue;
      for (const key of Object.keys(value)) stack.push([value[key], where + "." + key]);
    }
    return null;
  }

  function call(kind, name, args) {
    return new Promise((resolve, reject) => {
      const fail = (e) => reject(e instanceof Error ? e : new Error(String(e)));
      let message;
      try {
        if (args === undefined || args === null) args = {};
        if (typeof args !== "object" || Array.isArray(args)) throw new TypeError("arguments must be an object");
        const problem = unsendable(args);
        if (problem) throw new TypeError(problem);
        message = JSON.stringify({ kind, name, args });
      } catch (e) {
        fail(e);
        return;
      }
      const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorn;
      if (!handler) {
        fail(new Error("the native bridge is not available"));
        return;
      }
      let sent;
      try {
        sent = handler.postMessage(message);
      } catch (e) {
        fail(e);
        return;
      }
      Promise.resolve(sent).then((reply) => {
        let answer;
        try {
          answer = JSON.parse(reply);
        } catch (e) {
          fail(new Error("the native bridge answered something unreadable"));
          return;
        }
        if (answer && Object.prototype.hasOwnProperty.call(answer, "ok")) resolve(answer.ok);
        else reject(String(answer && answer.err));
      }, fail);
    });
  }

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject(new TypeError("handler must be a function"));
    return call("platform", "event.listen", { event: String(event) }).then(() => {
      const id = nextListener++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      let ended = false;
      return () => {
        if (ended) return;
        ended = true;
        const forEvent = listeners.get(event);
        if (forEvent) forEvent.delete(id);
        call("platform", "event.unlisten", { event: String(event) }).catch(() => {});
      };
    });
  }

  // A call whose progress arrives on a channel of its own until the call settles.
  function withChannel(onEvent, name, args) {
    const id = nextChannel++;
    if (typeof onEvent === "function") channels.set(id, onEvent);
    return call("platform", name, Object.assign({ channel: id }, args)).finally(() => channels.delete(id));
  }

  function updateHandle(found) {
    const rid = found.rid;
    return Object.freeze({
      rid,
      version: found.version,
      currentVersion: found.currentVersion,
      body: found.body,
      date: found.date,
      download: (onEvent) => withChannel(onEvent, "updater.download", { rid }),
      install: () => call("platform", "updater.install", { rid }),
      downloadAndInstall: (onEvent) => withChannel(onEvent, "updater.download_and_install", { rid }),
    });
  }

  const internal = Object.freeze({
    dispatch(event, payload) {
      const forEvent = listeners.get(event);
      if (!forEvent) return;
      for (const handler of Array.from(forEvent.values())) {
        try {
          handler({ event, payload });
        } catch (e) {
          console.error(e);
        }
      }
    },
    deliver(channel, message) {
      const onEvent = channels.get(channel);
      if (!onEvent) return;
      try {
        onEvent(message);
      } catch (e) {
        console.error(e);
      }
    },
    setDroppedPaths(paths) {
      droppedPaths = Array.isArray(paths) ? paths.slice() : [];
    },
  });
  Object.defineProperty(window, "__VORN_INTERNAL__", { value: internal });

  const bridge = Object.freeze({
    invoke: (command, args) => call("command", String(command), args),
    listen,
    app: Object.freeze({
      getVersion: () => call("platform", "app.version", {}),
      getName: () => call("platform", "app.name", {}),
    }),
    process: Object.freeze({
      exit: (code) => call("platform", "process.exit", { code: code === undefined ? 0 : code }),
      relaunch: () => call("platform", "process.restart", {}),
    }),
    opener: Object.freeze({
      openUrl: (url) => call("platform", "opener.open_url", { url: String(url) }),
    }),
    webview: Object.freeze({
      print: (title) => call("platform", "webview.print", { title: title === undefined ? "" : String(title) }),
    }),
    updater: Object.freeze({
      check: () => call("platform", "updater.check", {}).then((found) => (found ? updateHandle(found) : null)),
    }),
    takeDroppedPaths() {
      const paths = droppedPaths;
      droppedPaths = [];
      return paths;
    },
  });
  Object.defineProperty(window, "__VORN__", { value: bridge, enumerable: true });

  // The native menu bar follows the page's theme (the "dark" or "light" class on the root
  // element), so the window is one colour. Nothing is sent before the page has chosen one.
  let sentDark = null;
  function followTheme() {
    const root = document.documentElement;
    const dark = root.classList.contains("dark") ? true : root.classList.contains("light") ? false : null;
    if (dark === null || dark === sentDark) return;
    sentDark = dark;
    call("shell", "theme", { dark }).catch(() => {});
  }
  function observeTheme() {
    new MutationObserver(followTheme).observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    followTheme();
  }
  if (document.documentElement) {
    observeTheme();
  } else {
    const waiting = new MutationObserver(() => {
      if (!document.documentElement) return;
      waiting.disconnect();
      observeTheme();
    });
    waiting.observe(document, { childList: true });
  }
})();
)JS";
}

// Takes the nearest anchor on the composed path, so a click on an element nested inside a link
// counts too. A plain left click on a link without target "_blank" is left to the web view; the
// same link with ctrl or shift held is sent out. For example, a "mailto:" link with target
// "_blank" passes every test, while one with a scheme outside the list keeps its default action.
// The default is cancelled before the asynchronous openUrl call, because afterwards the web view
// would already have followed the link; if the call is then refused, the click only leaves a
// console message.
std::string_view link_interception_script() {
  return R"JS((() => {
  "use strict";
  // Registered on the window in the bubble phase so that the page's own handlers run first;
  // a click the page already handled (default prevented) is left alone.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    let anchor = null;
    for (const node of path) {
      if (node instanceof Element && node.localName === "a") {
        anchor = node;
        break;
      }
    }
    if (!anchor || !anchor.hasAttribute("href") || !anchor.href) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    window.__VORN__.opener.openUrl(url.href).catch((e) => console.error("Failed to open link:", e));
  });
})();
)JS";
}

}  // namespace vorn_lib::shell
