#pragma once

#include <boost/asio/ssl.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace demo_service {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

}  // namespace demo_service
