// Lints the scripts the plug-in puts into the page, and these tests. Run from the repository
// root with --config (see package.json), so both folders are under the base path.
import js from '@eslint/js';

const browser = {
    window: 'readonly',
    document: 'readonly',
    navigator: 'readonly',
    console: 'readonly',
    setTimeout: 'readonly',
    EventTarget: 'readonly',
    CustomEvent: 'readonly',
};

const node = {
    process: 'readonly',
    console: 'readonly',
    URL: 'readonly',
};

export default [
    { ignores: ['tests/page/node_modules/**'] },
    js.configs.recommended,
    {
        files: ['webview/scripts/*.js'],
        languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: browser },
        rules: {
            // Web MIDI's send(data, timestamp) keeps its shape even where a value goes unused.
            'no-unused-vars': ['error', { args: 'none' }],
            'no-var': 'off',
            eqeqeq: 'error',
            strict: 'off',
        },
    },
    {
        files: ['tests/page/**/*.mjs'],
        // Functions handed to page.evaluate run in the page.
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: 'module',
            globals: {
                ...node,
                ...browser,
                Navigator: 'readonly',
                localStorage: 'readonly',
                sessionStorage: 'readonly',
                getComputedStyle: 'readonly',
            },
        },
    },
];
