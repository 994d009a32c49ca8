// Debian's chromium for the browser tests and the page's benchmark: headless,
// with no network of its own, a fresh profile, never a downloaded browser.
import puppeteer from 'puppeteer-core';

export const chromiumFlags = ['--headless', '--disable-gpu', '--disable-background-networking',
                              '--disable-component-update', '--disable-sync', '--no-first-run'];

export function launchChromium(userDataDir, extraFlags = []) {
    const args = [...chromiumFlags, ...extraFlags];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    return puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        headless: false,  // --headless is among the flags, as given
        args,
        userDataDir,
    });
}
