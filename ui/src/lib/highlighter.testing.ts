// Test support: Node 20 lacks Response.prototype.bytes, which the inlined regex-engine WASM uses
// to unpack itself (the web view has it).
const proto = globalThis.Response?.prototype as { bytes?: () => Promise<Uint8Array>; arrayBuffer(): Promise<ArrayBuffer> } | undefined;
if (proto && typeof proto.bytes !== "function") {
  proto.bytes = async function (this: Response) {
    return new Uint8Array(await this.arrayBuffer());
  };
}
export {};
