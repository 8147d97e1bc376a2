import { invoke } from "./bridge.js";
import { startSettingsPage } from "./settings/page.js";

startSettingsPage(document, invoke);
