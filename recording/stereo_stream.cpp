/*
 * Finds a recording's left and right rectified image channels and indexes its stereo frames, each
 * being a left and a right image with one stamp, so they can be read back by position. open()
 * wraps openIndexed(). That function finds the channels and first tries a quick index that assumes
 * one chunk per frame; it checks that index by reading frame 0 and otherwise scans every chunk,
 * pairing images by header stamp. readFrame() loads the chunks a FrameRef names, finds both images
 * and checks them against each other, the index and the first frame. It then attaches camera infos
 * of the same stamp. The first frame sets rows_, cols_ and encoding_, and sets model_ when both
 * camera infos are present.
 */
#include "recording/stereo_stream.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "recording/ros2_definitions.h"

namespace brimlet::recording {
namespace {

// A channel counts only when its schema name and its message encoding both match, so a same-named
// schema in another encoding is ignored.
bool isImageChannel(const ChannelInfo& c) { return c.schemaName == kImageSchemaName && c.messageEncoding == "cdr"; }
bool isInfoChannel(const ChannelInfo& c) { return c.schemaName == kCameraInfoSchemaName && c.messageEncoding == "cdr"; }

// The camera_info topic beside an image topic: /ns/left/image_rect -> /ns/left/camera_info.
std::string infoTopicOf(const std::string& imageTopic) {
  const size_t slash = imageTopic.rfind('/');
  return (slash == std::string::npos ? std::string() : imageTopic.substr(0, slash)) + "/camera_info";
}

// Returns the first matching channel's id, or 0 when none matches; every caller here treats 0 as
// absent.
uint16_t channelByTopic(const McapReader& reader, const std::string& topic, bool (*kind)(const ChannelInfo&)) {
  for (const ChannelInfo& c : reader.channels()) {
    if (c.topic == topic && kind(c)) return c.id;
  }
  return 0;
}

// Used only to build error messages, so the user sees what the file actually offers.
std::string channelList(const McapReader& reader) {
  if (reader.channels().empty()) return "it has no channels";
  std::string list = "its channels:";
  for (const ChannelInfo& c : reader.channels()) {
    list += " " + c.topic + " (" + (c.schemaName.empty() ? "no schema" : c.schemaName) + ", " + c.messageEncoding + ")";
  }
  return list;
}

}  // namespace

Result<StereoChannels> findStereoChannels(const McapReader& reader, const std::optional<StereoTopics>& topics) {
  StereoChannels found;
  if (topics) {
    // With explicit topics, both must be image channels and must be different channels; otherwise
    // the error lists the file's channels.
    found.leftImage = channelByTopic(reader, topics->left, isImageChannel);
    found.rightImage = channelByTopic(reader, topics->right, isImageChannel);
    if (!found.leftImage || !found.rightImage || found.leftImage == found.rightImage) {
      return Error{reader.name() + ": no pair of cdr sensor_msgs/msg/Image channels " + topics->left + " and " +
                   topics->right + "; " + channelList(reader)};
    }
  } else {
    int pairs = 0;
    for (const ChannelInfo& left : reader.channels()) {
      // Only topics containing "/left/image_rect" are tried, and the right topic is built by
      // swapping that "left" segment.
      const size_t at = left.topic.find("/left/image_rect");
      if (at == std::string::npos || !isImageChannel(left)) continue;
      // at + 6 skips "/left/", which keeps the rest of the name; for example,
      // "/stereo/left/image_rect_color" gives "/stereo/right/image_rect_color".
      const std::string rightTopic = left.topic.substr(0, at) + "/right/" + left.topic.substr(at + 6);
      const uint16_t right = channelByTopic(reader, rightTopic, isImageChannel);
      if (!right) continue;
      // Every pair is counted, but the error below rejects anything other than exactly one pair,
      // so the last pair found is used only when it is the single one.
      ++pairs;
      found.leftImage = left.id;
      found.rightImage = right;
    }
    if (pairs != 1) {
      return Error{reader.name() + (pairs ? ": more than one" : ": no") +
                   " pair of rectified image channels named .../left/image_rect... and .../right/image_rect...; " +
                   channelList(reader)};
    }
  }
  // Camera info channels are optional: a missing one leaves 0, and readFrame then skips that
  // view's info.
  found.leftInfo = channelByTopic(reader, infoTopicOf(reader.channel(found.leftImage)->topic), isInfoChannel);
  found.rightInfo = channelByTopic(reader, infoTopicOf(reader.channel(found.rightImage)->topic), isInfoChannel);
  return found;
}

Result<StereoModel> stereoModelFromCameraInfo(const CameraInfo& left, const CameraInfo& right) {
  const auto& l = left.p;
  const auto& r = right.p;
  for (double v : l) {
    if (!std::isfinite(v)) return Error{"the left camera info's P holds a value that is not finite"};
  }
  for (double v : r) {
    if (!std::isfinite(v)) return Error{"the right camera info's P holds a value that is not finite"};
  }
  // P is the row-major 3 x 4 projection, so indices 0, 5, 2 and 6 hold fx, fy, cx and cy. The two
  // views must match exactly, and fx and fy must be positive.
  if (!(l[0] > 0) || !(l[5] > 0) || l[0] != r[0] || l[5] != r[5] || l[2] != r[2] || l[6] != r[6]) {
    return Error{"the two camera infos' P matrices are not those of one rectified pair (fx, fy, cx, cy differ or are not positive)"};
  }
  if (left.width != right.width || left.height != right.height) {
    return Error{"the two camera infos give different image sizes"};
  }
  StereoModel model;
  model.rows = left.height;
  model.cols = left.width;
  model.fx = l[0];
  model.fy = l[5];
  model.cx = l[2];
  model.cy = l[6];
  // Baseline from the right P's Tx = -fx x baseline (the left's Tx is 0 in ROS stereo, but take the difference).
  model.baselineMetres = -(r[3] - l[3]) / r[0];
  if (!(model.baselineMetres > 0) || !std::isfinite(model.baselineMetres)) {
    return Error{"the right camera info's P gives no positive baseline (Tx = -fx x baseline)"};
  }
  return model;
}

// The name is copied before the reader is moved, so it is still available for the out-of-memory
// message if indexing throws.
Result<StereoStream> StereoStream::open(McapReader reader, const std::optional<StereoTopics>& topics) {
  const std::string name = reader.name();
  try {
    return openIndexed(std::move(reader), topics);
  } catch (const std::bad_alloc&) {
    return Error{name + ": out of memory while indexing the stereo frames"};
  }
}

Result<StereoStream> StereoStream::openIndexed(McapReader reader, const std::optional<StereoTopics>& topics) {
  StereoStream stream(std::move(reader));
  Result<StereoChannels> channels = findStereoChannels(stream.reader_, topics);
  if (!channels) return channels.error();
  stream.channels_ = channels.value();
  // The quick index applies only when every chunk holds exactly one image per view and a single
  // message time, as the files McapWriter makes do.
  Result<bool> oneChunkAFrame = stream.indexOneChunkAFrame();
  if (!oneChunkAFrame) return oneChunkAFrame.error();
  FrameBuffers buffers;
  if (oneChunkAFrame.value() && !stream.frames_.empty()) {
    // Kept only when the header stamps are the log times the index gave (as in files made here).
    Result<StereoFrame> first = stream.readFrame(0, buffers);
    if (!first) {
      stream.frames_.clear();
      oneChunkAFrame.value() = false;
    }
  }
  if (!oneChunkAFrame.value()) {
    Status status = stream.indexByStamps();
    if (!status) return status.error();
  }
  // The stamp scan can still find nothing, for example when no left stamp has a right image to
  // match.
  if (stream.frames_.empty()) {
    // Say why the file was read by scanning (where the scan stopped), when it was.
    const std::string& problem = stream.reader_.summaryProblem();
    return Error{stream.reader_.name() + ": no stereo frame (no left and right image of one stamp) on " +
                 stream.reader_.channel(stream.channels_.leftImage)->topic + " and " +
                 stream.reader_.channel(stream.channels_.rightImage)->topic + (problem.empty() ? "" : "; " + problem)};
  }
  // The first frame sets the stream's size, encoding and model.
  Result<StereoFrame> first = stream.readFrame(0, buffers);
  if (!first) return first.error();
  stream.rows_ = first.value().left.height;
  stream.cols_ = first.value().left.width;
  stream.encoding_ = first.value().left.encoding;
  if (first.value().leftInfo && first.value().rightInfo) {
    Result<StereoModel> model = stereoModelFromCameraInfo(*first.value().leftInfo, *first.value().rightInfo);
    if (!model) return Error{stream.reader_.name() + ": " + model.error().message};
    // The model's size comes from the camera infos and must agree with the image size taken from
    // frame 0.
    if (model.value().rows != stream.rows_ || model.value().cols != stream.cols_) {
      return Error{stream.reader_.name() + ": the camera infos' size differs from the images'"};
    }
    stream.model_ = model.value();
  }
  return stream;
}

// Gives false as soon as any chunk breaks the pattern, leaving frames_ unchanged, so a file is
// indexed either wholly this way or not at all. The offsets are left at FrameRef's defaults, and
// readFrame then looks up the single image of each channel.
Result<bool> StereoStream::indexOneChunkAFrame() {
  const std::vector<ChunkInfo>& chunks = reader_.chunks();
  std::vector<FrameRef> frames;
  frames.reserve(chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    Result<std::optional<uint64_t>> left = reader_.indexedMessageCount(i, channels_.leftImage);
    Result<std::optional<uint64_t>> right = reader_.indexedMessageCount(i, channels_.rightImage);
    if (!left || !right || left.value() != std::optional<uint64_t>(1) || right.value() != std::optional<uint64_t>(1) ||
        chunks[i].messageStartTime != chunks[i].messageEndTime) {
      return false;
    }
    FrameRef frame;
    frame.stamp = chunks[i].messageStartTime;
    frame.leftChunk = frame.rightChunk = i;
    frames.push_back(frame);
  }
  frames_ = std::move(frames);
  return true;
}

Status StereoStream::indexByStamps() {
  struct Seen {
    size_t chunk;
    uint64_t offset;
  };
  // multimaps keep repeated stamps; iterating them in key order means frames_ is built in
  // ascending stamp order.
  std::multimap<uint64_t, Seen> lefts;
  std::multimap<uint64_t, Seen> rights;
  uint64_t images = 0;
  ChunkBuffer buffer;
  for (size_t i = 0; i < reader_.chunks().size(); ++i) {
    Result<std::vector<MessageView>> messages = reader_.readChunk(i, buffer);
    if (!messages) return messages.error();
    for (const MessageView& m : messages.value()) {
      if (m.channelId != channels_.leftImage && m.channelId != channels_.rightImage) continue;
      Result<ImageView> image = decodeImage(m.data, m.size);
      if (!image) {
        return Error{reader_.name() + ": chunk " + std::to_string(i) + ", message at " +
                     std::to_string(m.offsetInChunk) + ": " + image.error().message};
      }
      const int64_t stamp = nanosecondsFromRosTime(image.value().header.stamp);
      ++images;
      // Such an image is still counted in images, so it shows up in unpaired_.
      if (stamp < 0) continue;  // a stamp no frame can have: left unpaired
      (m.channelId == channels_.leftImage ? lefts : rights)
          .emplace(static_cast<uint64_t>(stamp), Seen{i, m.offsetInChunk});
    }
  }
  // Each left is matched with at most one right of equal stamp, and both are erased after
  // matching. With repeated stamps they pair in insertion order, and a left with no match stays
  // behind.
  for (auto l = lefts.begin(); l != lefts.end();) {
    auto r = rights.find(l->first);
    if (r == rights.end()) {
      ++l;
      continue;
    }
    FrameRef frame;
    frame.stamp = l->first;
    frame.leftChunk = l->second.chunk;
    frame.leftOffset = l->second.offset;
    frame.rightChunk = r->second.chunk;
    frame.rightOffset = r->second.offset;
    frames_.push_back(frame);
    rights.erase(r);
    l = lefts.erase(l);
  }
  // For example, 10 left and 9 right images making 9 frames give 19 - 18 = 1 unpaired image.
  unpaired_ = images - 2 * frames_.size();
  return {};
}

Result<StereoFrame> StereoStream::readFrame(size_t index, FrameBuffers& buffers) const try {
  if (index >= frames_.size()) return Error{reader_.name() + ": no frame " + std::to_string(index)};
  const FrameRef& ref = frames_[index];
  const std::string where = reader_.name() + ": frame " + std::to_string(index) + ": ";
  Result<std::vector<MessageView>> leftChunk = reader_.readChunk(ref.leftChunk, buffers.left);
  if (!leftChunk) return leftChunk.error();
  // When both images are in one chunk, the right messages are a copy of the left list, and those
  // views point into buffers.left.
  Result<std::vector<MessageView>> rightChunk = leftChunk;
  if (ref.rightChunk != ref.leftChunk) {
    rightChunk = reader_.readChunk(ref.rightChunk, buffers.right);
    if (!rightChunk) return rightChunk.error();
  }
  // With offset UINT64_MAX, the lookup takes the channel's only message and gives null if a second
  // one appears. With any other offset, it takes the message at exactly that offset in the chunk.
  auto find = [](const std::vector<MessageView>& messages, uint16_t channel, uint64_t offset) -> const MessageView* {
    const MessageView* found = nullptr;
    for (const MessageView& m : messages) {
      if (m.channelId != channel) continue;
      if (offset == UINT64_MAX ? found != nullptr : m.offsetInChunk != offset) {
        if (offset == UINT64_MAX) return nullptr;  // more than one where one was indexed
        continue;
      }
      found = &m;
    }
    return found;
  };
  const MessageView* leftMessage = find(leftChunk.value(), channels_.leftImage, ref.leftOffset);
  const MessageView* rightMessage = find(rightChunk.value(), channels_.rightImage, ref.rightOffset);
  if (!leftMessage || !rightMessage) return Error{where + "its images are not where the index says"};
  Result<ImageView> left = decodeImage(leftMessage->data, leftMessage->size);
  if (!left) return Error{where + "left " + left.error().message};
  Result<ImageView> right = decodeImage(rightMessage->data, rightMessage->size);
  if (!right) return Error{where + "right " + right.error().message};
  const ImageView& l = left.value();
  const ImageView& r = right.value();
  // Only the left encoding is checked here, because the next check requires the right encoding to
  // match it.
  if (!bytesPerPixel(l.encoding) || l.isBigendian > 1) {
    return Error{where + "left image encoding '" + l.encoding + "' is not rgb8, bgr8 or mono8"};
  }
  if (l.height == 0 || l.width == 0 || l.height != r.height || l.width != r.width || l.encoding != r.encoding) {
    return Error{where + "left and right images differ in size or encoding, or are empty"};
  }
  // Skipped while rows_ is 0, that is, during openIndexed's reads of frame 0.
  if (rows_ && (l.height != rows_ || l.width != cols_ || l.encoding != encoding_)) {
    return Error{where + "its images' size or encoding differs from the first frame's"};
  }
  const int64_t stamp = nanosecondsFromRosTime(l.header.stamp);
  // Both stamps must match each other and the index, so a stale quick index is caught here.
  if (stamp < 0 || nanosecondsFromRosTime(r.header.stamp) != stamp || static_cast<uint64_t>(stamp) != ref.stamp) {
    return Error{where + "its left and right stamps differ, or differ from the index"};
  }
  StereoFrame frame;
  frame.stampNanoseconds = static_cast<uint64_t>(stamp);
  // The sequence is taken from the left image's message.
  frame.sequence = leftMessage->sequence;
  frame.left = l;
  frame.right = r;
  // Camera infos of the same stamp, from the chunks already read.
  auto info = [&](const std::vector<MessageView>& messages, uint16_t channel,
                  std::optional<CameraInfo>& out) -> Status {
    if (!channel) return {};
    for (const MessageView& m : messages) {
      if (m.channelId != channel) continue;
      Result<CameraInfo> decoded = decodeCameraInfo(m.data, m.size);
      if (!decoded) return Error{where + decoded.error().message};
      if (nanosecondsFromRosTime(decoded.value().header.stamp) == stamp) {
        out = std::move(decoded.value());
        return {};
      }
    }
    return {};
  };
  Status status = info(leftChunk.value(), channels_.leftInfo, frame.leftInfo);
  // The right info is searched only when the left info search succeeded.
  if (status) status = info(rightChunk.value(), channels_.rightInfo, frame.rightInfo);
  if (!status) return status.error();
  return frame;
} catch (const std::bad_alloc&) {
  return Error{reader_.name() + ": out of memory reading frame " + std::to_string(index)};
}

}  // namespace brimlet::recording
