/*
 * Holds the fixed texts a ROS 2 MCAP recording carries beside its messages: the two schema names,
 * their ros2msg definitions and the offered QoS profile text. None of it is computed, so changing
 * a character changes what readers see in the file.
 */
#ifndef BRIMLET_RECORDING_ROS2_DEFINITIONS_H
#define BRIMLET_RECORDING_ROS2_DEFINITIONS_H

// What a ROS 2 recorder stores beside the messages: each type's ros2msg
// schema text (its .msg text, then every type it uses after a line of 80
// '='), and each channel's offered QoS profiles (reliable, keep all).

#include <string_view>

namespace brimlet::recording {

// Compared for exact equality with a channel's schema name when stereo_stream.cpp picks image and
// camera info channels, so any change here also changes which channels are accepted.
constexpr std::string_view kImageSchemaName = "sensor_msgs/msg/Image";
constexpr std::string_view kCameraInfoSchemaName = "sensor_msgs/msg/CameraInfo";

// Field order matches the order encodeImage writes them in CDR: the stamp's sec and nanosec,
// frame_id, then height, width, encoding, is_bigendian, step, and the data as a count followed by
// the bytes.
constexpr std::string_view kImageDefinition =
    "std_msgs/Header header\n"
    "uint32 height\n"
    "uint32 width\n"
    "string encoding\n"
    "uint8 is_bigendian\n"
    "uint32 step\n"
    "uint8[] data\n"
    "================================================================================\n"
    "MSG: std_msgs/Header\n"
    "builtin_interfaces/Time stamp\n"
    "string frame_id\n"
    "================================================================================\n"
    "MSG: builtin_interfaces/Time\n"
    "int32 sec\n"
    "uint32 nanosec\n";

// d is an unbounded array, so CDR gives it a count before its values, while k, r and p have fixed
// lengths and carry none; encodeCameraInfo and decodeCameraInfo follow exactly that rule.
constexpr std::string_view kCameraInfoDefinition =
    "std_msgs/Header header\n"
    "uint32 height\n"
    "uint32 width\n"
    "string distortion_model\n"
    "float64[] d\n"
    "float64[9] k\n"
    "float64[9] r\n"
    "float64[12] p\n"
    "uint32 binning_x\n"
    "uint32 binning_y\n"
    "sensor_msgs/RegionOfInterest roi\n"
    "================================================================================\n"
    "MSG: std_msgs/Header\n"
    "builtin_interfaces/Time stamp\n"
    "string frame_id\n"
    "================================================================================\n"
    "MSG: builtin_interfaces/Time\n"
    "int32 sec\n"
    "uint32 nanosec\n"
    "================================================================================\n"
    "MSG: sensor_msgs/RegionOfInterest\n"
    "uint32 x_offset\n"
    "uint32 y_offset\n"
    "uint32 height\n"
    "uint32 width\n"
    "bool do_rectify\n";

// A YAML list holding a single profile: the leading '- ' opens the one entry, and the two-space
// indent keeps each following key inside it.
constexpr std::string_view kOfferedQosProfiles =
    "- history: 3\n"
    "  depth: 0\n"
    "  reliability: 1\n"
    "  durability: 2\n"
    "  deadline:\n"
    "    sec: 2147483647\n"
    "    nsec: 4294967295\n"
    "  lifespan:\n"
    "    sec: 2147483647\n"
    "    nsec: 4294967295\n"
    "  liveliness: 1\n"
    "  liveliness_lease_duration:\n"
    "    sec: 2147483647\n"
    "    nsec: 4294967295\n"
    "  avoid_ros_namespace_conventions: false\n";

}  // namespace brimlet::recording

#endif
