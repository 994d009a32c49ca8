// The browsers for the browser tests and the page's benchmark: Debian's
// chromium and Firefox ESR, headless, with no network of their own, a fresh
// profile, never a downloaded browser. puppeteer-core drives chromium through
// its DevTools protocol and Firefox through WebDriver BiDi.
import {spawn} from 'node:child_process';
import {existsSync, mkdirSync} from 'node:fs';
import {connect} from 'node:net';
import {join} from 'node:path';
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

// Waits until `ready()` holds, looking every 50 ms, for at most `ms`.
async function waitFor(ready, ms, what) {
    const until = Date.now() + ms;
    while (!(await ready())) {
        if (Date.now() > until) throw new Error(`${what}: not within ${ms / 1000} s`);
        await new Promise((done) => setTimeout(done, 50));
    }
}

const accepts = (socket) => new Promise((done) => {
    const probe = connect(socket, () => {
        probe.end();
        done(true);
    });
    probe.on('error', () => done(false));
});

// A sound server of the test's own in `dir`: PulseAudio with one null sink
// (the sound goes nowhere), on a socket in `dir`, and nothing of the user's
// session (its configuration, its cookie, D-Bus). Firefox opens an
// AudioContext only with an output device to play to; chromium headless has
// its own fake one. Resolves to {server, close()}, server being what
// PULSE_SERVER names.
export async function startNullSoundServer(dir) {
    mkdirSync(dir, {recursive: true, mode: 0o700});
    const socket = join(dir, 'native');
    const env = {...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir,
                 PULSE_RUNTIME_PATH: join(dir, 'runtime'), PULSE_STATE_PATH: join(dir, 'state')};
    delete env.DBUS_SESSION_BUS_ADDRESS;
    // It ends with the tests' process, however that ends (setpriv of
    // util-linux asks the kernel for it).
    const server = spawn('setpriv', [
        '--pdeathsig', 'TERM', '--',
        'pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
        '--disable-shm=yes', '--log-target=stderr', '--log-level=error',
        '--load=module-null-sink sink_name=quiet',
        `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    ], {env, stdio: ['ignore', 'ignore', 'pipe']});
    let said = '';
    server.stderr.on('data', (chunk) => { said += chunk; });
    const exited = new Promise((done) => server.on('exit', done));
    let gone = false;
    exited.then(() => { gone = true; });
    const stop = () => { if (!gone) server.kill(); };
    process.on('exit', stop);
    try {
        await waitFor(async () => {
            if (gone) throw new Error(`pulseaudio ended before it served: ${said.trim()}`);
            return existsSync(socket) && accepts(socket);
        }, 60000, 'the null sound server');
    } catch (error) {
        stop();
        throw error;
    }
    return {
        server: `unix:${socket}`,
        async close() {
            stop();
            await exited;
            process.off('exit', stop);
        },
    };
}

// Firefox ESR, headless, playing its sound to `soundServer` (PULSE_SERVER).
export function launchFirefox(userDataDir, soundServer) {
    return puppeteer.launch({
        browser: 'firefox',
        protocol: 'webDriverBiDi',
        executablePath: '/usr/bin/firefox-esr',
        headless: true,
        userDataDir,
        env: {...process.env, PULSE_SERVER: soundServer, MOZ_CRASHREPORTER_DISABLE: '1'},
    });
}
