// Version 4 UUIDs for the records the page creates. Pure; any thread.

// A version 4 UUID in its 36-character text form.
export function uuidv4() {
  const nibbles = crypto.getRandomValues(new Uint8Array(31));
  let next = 0;
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const n = nibbles[next++] & 0xf;
    return (c === 'x' ? n : (n & 0x3) | 0x8).toString(16);
  });
}
