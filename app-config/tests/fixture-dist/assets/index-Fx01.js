import { two } from "./two-Fx02.js";
console.log(two());
