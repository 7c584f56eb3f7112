// The part of the muxer (mediabunny, from npm) that the page writes videos
// with; bundle-muxer.mjs makes js/mediabunny.js of it for the site.
export {
  EncodedAudioPacketSource,
  EncodedPacket,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
  StreamTarget,
  WebMOutputFormat,
} from 'mediabunny';
