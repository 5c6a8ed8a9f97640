// The account store: the signed-in account's usage record, badges and the token in use.
import { defineStore } from 'pinia'
import accountService from '../services/account.js'
import {
  clearSession,
  decodeTokenPayload,
  readAccessToken,
  storeAccessToken,
} from '../auth/session.js'

const SESSION_REFUSED = new Set([400, 401, 403])
const OVERUSAGE_PERCENT = 90

function refusesSession(error) {
  return SESSION_REFUSED.has(error?.response?.status)
}

export const useUserStore = defineStore('user', {
  state: () => ({
    loading: false,
    data: null,
    jwt: null,
    loadingBadges: false,
    badges: null,
    loadingCounters: false,
    counters: null,
    balance: null,
    balance_types: null,
    balance_history: null,
    app_info: null,
    app_pin: null,
    app_pin_expires_at: null,
    notification_preferences: null,
  }),

  getters: {
    // Decoded again whenever the token changes; a token that does not decode still signs
    // requests but names no user and no role.
    jwtPayload(state) {
      if (!state.jwt) return {}
      try {
        return decodeTokenPayload(state.jwt) ?? {}
      } catch (error) {
        console.error('Invalid JWT token:', error)
        return {}
      }
    },
    disk(state) {
      return state.data?.disk ?? null
    },
    currentUser() {
      return this.disk?.user ?? null
    },
    currentUserId() {
      return this.currentUser?.id ?? this.jwtPayload.sub ?? null
    },
    isAdmin() {
      const roles = this.jwtPayload.roles
      return Array.isArray(roles) && roles.includes('ADMIN')
    },
    isDiskOverusage() {
      return Number(this.disk?.percent) >= OVERUSAGE_PERCENT
    },
    isArchiveOverusage() {
      return Number(this.disk?.percent_archive) >= OVERUSAGE_PERCENT
    },
  },

  actions: {
    clearSession() {
      this.jwt = null
      clearSession()
    },

    async singByPin(pin) {
      const response = await accountService.singByPin(pin)
      const jwt = response?.data?.jwt
      if (typeof jwt !== 'string' || jwt === '') throw undefined
      this.jwt = jwt
      storeAccessToken(jwt)
    },

    async init() {
      const token = readAccessToken()
      if (token) this.jwt = token
      await this.fetchUsage()
    },

    async fetchUsage() {
      const held = this.jwt
      this.loading = true
      try {
        const response = await accountService.fetchUsage()
        this.data = response.data?.data ?? null
        this.jwt = response.data?.jwt || held
      } catch (error) {
        this.data = null
        if (refusesSession(error)) {
          this.clearSession()
        } else {
          this.jwt = held
        }
      } finally {
        this.loading = false
      }
    },

    async fetchBadges() {
      if (this.loadingBadges) return
      this.loadingBadges = true
      try {
        this.badges = (await accountService.fetchBadges()).data
      } finally {
        this.loadingBadges = false
      }
    },

    async fetchCounters() {
      if (this.loadingCounters) return
      this.loadingCounters = true
      try {
        this.counters = (await accountService.fetchCounters()).data
      } finally {
        this.loadingCounters = false
      }
    },

    async fetchBalance() {
      const data = (await accountService.fetchBalance()).data
      this.balance = data?.balance ?? null
      this.balance_types = data?.balance_types ?? null
    },

    async fetchBalanceHistory({ page, balance_types = null, direction, group_by } = {}) {
      this.balance_history = (
        await accountService.fetchBalanceHistory({ page, balance_types, direction, group_by })
      ).data
    },

    async fetchNotificationPreferences() {
      this.notification_preferences = (await accountService.fetchNotificationPreferences()).data
    },

    async fetchAppInfo() {
      this.app_info = (await accountService.fetchAppInfo()).data
    },

    async requestAppPin() {
      try {
        const data = (await accountService.fetchPin()).data
        this.app_pin = data?.pin ?? null
        this.app_pin_expires_at = data?.expires_at ?? null
      } catch (error) {
        if (refusesSession(error)) this.clearSession()
        throw error
      }
    },

    clearAppPin() {
      this.app_pin = null
      this.app_pin_expires_at = null
    },

    notifications() {
      const list = this.badges?.notifications
      return Array.isArray(list) ? list : []
    },

    isBadgePresent(type) {
      return this.notifications().some((badge) => badge.notification_type === type)
    },

    badgeCount(types) {
      const wanted = new Set(Array.isArray(types) ? types : [types])
      return this.notifications().filter((badge) => wanted.has(badge.notification_type)).length
    },

    isJobBadgePresent(item, type) {
      const jobId = item?.id
      return this.notifications().some(
        (badge) => badge.notification_type === type && String(badge.job_id) === String(jobId),
      )
    },

    async resolveCurrentUserId() {
      try {
        if (!this.jwt) this.jwt = readAccessToken()
        let id = this.currentUser?.id ?? this.currentUserId
        if (id === null || id === undefined) {
          await this.fetchUsage()
          id = this.currentUser?.id ?? this.currentUserId
        }
        return id === null || id === undefined ? null : String(id)
      } catch (error) {
        console.error('Failed to resolve current user id', error)
        return null
      }
    },
  },
})

export default useUserStore
