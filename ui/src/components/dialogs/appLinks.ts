// Addresses the dialogs offer: the support mailbox and the legal pages.
export const SUPPORT_EMAIL = "support@vellumor.app";
export const TERMS_URL = "https://vellumor.app/terms";
export const PRIVACY_URL = "https://vellumor.app/privacy";
export const EULA_URL = "https://vellumor.app/eula";
