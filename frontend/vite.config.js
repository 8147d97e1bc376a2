import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

// The web service's origin is a build setting of the whole product: CMake hands it over in
// VARNEK_WEB_BASE_URL so that the page and the native side can never disagree about it.
// The tests run against an origin of their own.
const TEST_WEB_BASE_URL = "http://web.invalid";

function webBaseUrl(mode) {
  if (mode === "test") return TEST_WEB_BASE_URL;
  const url = process.env.VARNEK_WEB_BASE_URL;
  if (!url) throw new Error("VARNEK_WEB_BASE_URL is not set: build the pages through CMake");
  return url;
}

export default defineConfig(({ mode }) => ({
  base: "/",
  define: {
    __VARNEK_WEB_BASE_URL__: JSON.stringify(webBaseUrl(mode)),
  },
  build: {
    emptyOutDir: true,
    rollupOptions: {
      input: {
        main: fileURLToPath(new URL("index.html", import.meta.url)),
        settings: fileURLToPath(new URL("settings.html", import.meta.url)),
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["tests/**/*.test.js"],
  },
}));
