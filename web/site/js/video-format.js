// Which video file the browser can make with WebCodecs: WebM (VP9, or VP8,
// with Opus) wherever it can, else MP4 (H.264 with AAC) where it has those
// encoders, as `skelmir render` writes .webm and .mp4. The bitrate is the
// one `render --for youtube` gives the size and frame rate (the video
// site's upload recommendation, host/outputs/site_presets.cpp): the
// browsers' encoders are built for real time, and at a constant quantizer
// they spend two or three times the bytes of the native encoders' constant
// quality on the plug-in's dense dots.
import { EncodedAudioPacketSource, EncodedVideoPacketSource, Mp4OutputFormat, WebMOutputFormat } from './mediabunny.js';

// Sound as the native program writes it: stereo, Opus at 160 kbit/s in
// WebM, AAC at 192 kbit/s in MP4 (host/outputs/encoding.cpp). The encoders
// take the track at its own rate; Opus is always 48 kHz inside.
const CHANNELS = 2;

// VP9's levels: the largest picture and luma sample rate of each.
const VP9_LEVELS = [
  [10, 36864, 829440], [11, 73728, 2764800], [20, 122880, 4608000], [21, 245760, 9216000],
  [30, 552960, 20736000], [31, 983040, 36864000], [40, 2228224, 83558400], [41, 2228224, 160432128],
  [50, 8912896, 311951360], [51, 8912896, 588251136], [52, 8912896, 1176502272],
  [60, 35651584, 1176502272], [61, 35651584, 2353004544], [62, 35651584, 4706009088],
];
// H.264's levels: the most macroblocks a frame and a second.
const AVC_LEVELS = [
  [30, 1620, 40500], [31, 3600, 108000], [32, 5120, 216000], [40, 8192, 245760], [42, 8704, 522240],
  [50, 22080, 589824], [51, 36864, 983040], [52, 36864, 2073600], [60, 139264, 4177920],
  [61, 139264, 8355840], [62, 139264, 16711680],
];

function vp9Codec(width, height, fps) {
  const samples = width * height;
  const level = VP9_LEVELS.find(([, picture, rate]) => samples <= picture && samples * fps <= rate) ?? VP9_LEVELS.at(-1);
  return `vp09.00.${level[0]}.08`;
}

function avcCodec(width, height, fps) {
  const blocks = Math.ceil(width / 16) * Math.ceil(height / 16);
  const level = AVC_LEVELS.find(([, frame, rate]) => blocks <= frame && blocks * fps <= rate) ?? AVC_LEVELS.at(-1);
  return `avc1.6400${level[0].toString(16).padStart(2, '0')}`; // High profile
}

const FORMATS = [
  {
    name: 'webm',
    label: 'WebM',
    extension: '.webm',
    mimeType: 'video/webm',
    video: [
      { codec: vp9Codec, muxer: 'vp9', label: 'VP9' },
      { codec: () => 'vp8', muxer: 'vp8', label: 'VP8' },
    ],
    audio: { codec: 'opus', muxer: 'opus', label: 'Opus', bitrate: 160000 },
    output: () => new WebMOutputFormat(),
  },
  {
    name: 'mp4',
    label: 'MP4',
    extension: '.mp4',
    mimeType: 'video/mp4',
    video: [
      { codec: avcCodec, muxer: 'avc', label: 'H.264', extra: { avc: { format: 'avc' } } },
    ],
    audio: { codec: 'mp4a.40.2', muxer: 'aac', label: 'AAC', bitrate: 192000 },
    // The index at the end, written once the media is: nothing held back.
    output: () => new Mp4OutputFormat({ fastStart: false }),
  },
];

async function supportedVideo(choice, width, height, fps, bitrate) {
  if (typeof VideoEncoder === 'undefined') return null;
  const config = {
    codec: choice.codec(width, height, fps),
    width,
    height,
    framerate: fps,
    bitrate,
    bitrateMode: 'variable',
    ...(choice.extra ?? {}),
  };
  try {
    const { supported } = await VideoEncoder.isConfigSupported(config);
    return supported ? config : null;
  } catch {
    return null; // a configuration this browser cannot even read
  }
}

async function supportedAudio(choice, sampleRate) {
  if (typeof AudioEncoder === 'undefined') return null;
  const config = { codec: choice.codec, sampleRate, numberOfChannels: CHANNELS, bitrate: choice.bitrate };
  try {
    const { supported } = await AudioEncoder.isConfigSupported(config);
    return supported ? config : null;
  } catch {
    return null;
  }
}

// The formats this browser can make of a width x height video at fps from
// sound at sampleRate, with the video at `bitrate` bits a second, WebM
// first: [{ name, label, extension, mimeType, videoConfig, audioConfig,
// describe, output(), videoSource(), audioSource() }].
export async function availableFormats({ width, height, fps, sampleRate, bitrate }) {
  const out = [];
  for (const format of FORMATS) {
    const audioConfig = await supportedAudio(format.audio, sampleRate);
    if (!audioConfig) continue;
    for (const video of format.video) {
      const videoConfig = await supportedVideo(video, width, height, fps, bitrate);
      if (!videoConfig) continue;
      out.push({
        name: format.name,
        label: format.label,
        extension: format.extension,
        mimeType: format.mimeType,
        videoConfig,
        audioConfig,
        describe:
          `${format.label}: ${video.label} (${videoConfig.codec}, ${(bitrate / 1e6).toFixed(1)} Mbit/s) ` +
          `with ${format.audio.label} (${format.audio.bitrate / 1000} kbit/s)`,
        output: format.output,
        videoSource: () => new EncodedVideoPacketSource(video.muxer),
        audioSource: () => new EncodedAudioPacketSource(format.audio.muxer),
      });
      break;
    }
  }
  return out;
}

// The bitrate of a video of this size and rate (render --for youtube's).
export function videoBitrate(skelmir, width, height, fps) {
  return skelmir.wasm._skelmir_upload_bitrate(width, height, fps);
}

// Why no format is available, for the message.
export function noFormatReason() {
  if (typeof VideoEncoder === 'undefined' || typeof AudioEncoder === 'undefined') {
    return 'this browser has no WebCodecs encoders (VideoEncoder, AudioEncoder); the page must be served over https or from localhost';
  }
  return 'this browser can encode neither VP9 or VP8 with Opus (WebM) nor H.264 with AAC (MP4) at this size';
}
