// The "Add Auction Item - Quillon" entry of the page's context menu. A choice of the entry reads the
// page's title, body text, selection and address and sends them to Quillon's companion host, which
// starts Quillon when it is not running and hands it the item number or the whole page.
// One source for Chromium (service worker) and Firefox (background script).
const api = globalThis.browser ?? globalThis.chrome;

const HOST = "quillon.handover";
const MENU_ID = "quillon-add-auction-item";

api.runtime.onInstalled.addListener(() => {
  api.contextMenus.create({
    id: MENU_ID,
    title: "Add Auction Item - Quillon",
    contexts: ["page", "link", "image", "selection"],
  });
});

// Runs inside the page. A page without a body hands nothing over (the read throws).
function readPage() {
  return {
    title: document.title,
    text: document.body.innerText,
    selection: String(window.getSelection()),
    url: document.URL,
  };
}

function showError(tabId) {
  return api.scripting.executeScript({
    target: { tabId },
    func: () => alert("An error occured!"),
  });
}

// The entry's command for a tab: the host's answer ({result: "taken", ...}), or nothing when the page
// could not be read.
async function addAuctionItem(tab) {
  const [injection] = await api.scripting.executeScript({ target: { tabId: tab.id }, func: readPage });
  const page = injection && injection.result;
  if (!page) {
    return null;
  }
  try {
    return await api.runtime.sendNativeMessage(HOST, page);
  } catch (error) {
    // The companion host is not registered or could not be started.
    console.error(`Quillon: ${error.message}`);
    await showError(tab.id);
    return null;
  }
}

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === MENU_ID && tab) {
    addAuctionItem(tab).catch((error) => console.error(`Quillon: ${error.message}`));
  }
});
