/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{vue,js,ts}'],
  theme: {
    extend: {},
  },
  plugins: [],
  // The defaults that shadow, ring and transform utilities build on go only to the elements
  // using them, not to every element and pseudo-element: the web view resolves those custom
  // properties for each element it styles, a large share of a page of cards' style time.
  experimental: { optimizeUniversalDefaults: true },
}
