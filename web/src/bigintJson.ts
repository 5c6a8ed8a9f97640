// Ids that the front end computes with as big integers reach the service and the native
// commands as plain JSON numbers (ids beyond 2^53 lose precision, as in every JSON number the
// service sends).
declare global {
  interface BigInt {
    toJSON?(): number
  }
}

if (typeof BigInt === 'function' && typeof BigInt.prototype.toJSON !== 'function') {
  Object.defineProperty(BigInt.prototype, 'toJSON', {
    value(this: bigint) {
      return Number(this)
    },
    configurable: true,
    writable: true,
  })
}

export {}
