// The account store: the signed-in account's usage record, badges and the token in use.
import { defineStore } from 'pinia'
import { isAxiosError } from 'axios'
import accountService from '../services/account.ts'
import type { BalanceHistoryQuery } from '../services/account.ts'
import { isAccountUsage, isBadge, isRecord } from '../types/guards.ts'
import type {
  AccessTokenPayload,
  AccountDisk,
  AccountUsage,
  AccountUser,
  Badge,
  BadgesAnswer,
} from '../types/records.ts'
import {
  clearSession,
  decodeTokenPayload,
  readAccessToken,
  storeAccessToken,
} from '../auth/session.ts'

const SESSION_REFUSED = new Set([400, 401, 403])
const OVERUSAGE_PERCENT = 90

function refusesSession(error: unknown): boolean {
  const status = isAxiosError(error) ? error.response?.status : undefined
  return status !== undefined && SESSION_REFUSED.has(status)
}

// The answer's body when it is a JSON object; a text or list body reads as an empty one.
function answerObject(data: unknown): Record<string, unknown> {
  return isRecord(data) ? data : {}
}

// The badges answer with the notifications that have a type.
function readBadges(data: unknown): BadgesAnswer | null {
  if (!isRecord(data)) return null
  const list = data.notifications
  return { ...data, notifications: Array.isArray(list) ? list.filter(isBadge) : [] }
}

// Shapes the website reads and the desktop program only keeps are left unknown.
interface UserState {
  loading: boolean
  data: AccountUsage | null
  jwt: string | null
  loadingBadges: boolean
  badges: BadgesAnswer | null
  loadingCounters: boolean
  counters: unknown
  balance: unknown
  balance_types: unknown
  balance_history: unknown
  app_info: unknown
  app_pin: unknown
  app_pin_expires_at: unknown
  notification_preferences: unknown
}

export const useUserStore = defineStore('user', {
  state: (): UserState => ({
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
    jwtPayload(state): AccessTokenPayload {
      if (!state.jwt) return {}
      try {
        return decodeTokenPayload(state.jwt)
      } catch (error) {
        console.error('Invalid JWT token:', error)
        return {}
      }
    },
    disk(state): AccountDisk | null {
      return state.data?.disk ?? null
    },
    currentUser(): AccountUser | null {
      return this.disk?.user ?? null
    },
    currentUserId(): string | number | null {
      return this.currentUser?.id ?? this.jwtPayload.sub ?? null
    },
    isAdmin(): boolean {
      const roles = this.jwtPayload.roles
      return Array.isArray(roles) && roles.includes('ADMIN')
    },
    isDiskOverusage(): boolean {
      return Number(this.disk?.percent) >= OVERUSAGE_PERCENT
    },
    isArchiveOverusage(): boolean {
      return Number(this.disk?.percent_archive) >= OVERUSAGE_PERCENT
    },
  },

  actions: {
    clearSession() {
      this.jwt = null
      clearSession()
    },

    async singByPin(pin: string) {
      const response = await accountService.singByPin(pin)
      const jwt = answerObject(response.data).jwt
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
        const answer = answerObject((await accountService.fetchUsage()).data)
        this.data = isAccountUsage(answer.data) ? answer.data : null
        this.jwt = (typeof answer.jwt === 'string' && answer.jwt) || held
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
        this.badges = readBadges((await accountService.fetchBadges()).data)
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
      const data = answerObject((await accountService.fetchBalance()).data)
      this.balance = data.balance ?? null
      this.balance_types = data.types ?? null
    },

    async fetchBalanceHistory({ page, balance_types = null, direction, group_by }: Partial<BalanceHistoryQuery> = {}) {
      this.balance_history = (
        await accountService.fetchBalanceHistory({ page, balance_types, direction, group_by })
      ).data
    },

    async fetchNotificationPreferences() {
      this.notification_preferences = (await accountService.fetchNotificationPreferences()).data
    },

    async saveNotificationPreferences(preferences: string[]) {
      this.notification_preferences = (await accountService.saveNotificationPreferences(preferences)).data
    },

    async fetchAppInfo() {
      this.app_info = (await accountService.fetchAppInfo()).data
    },

    async requestAppPin() {
      try {
        const data = answerObject((await accountService.fetchPin()).data)
        this.app_pin = data.pin ?? null
        this.app_pin_expires_at = data.expires_at ?? null
      } catch (error) {
        if (refusesSession(error)) this.clearSession()
        throw error
      }
    },

    clearAppPin() {
      this.app_pin = null
      this.app_pin_expires_at = null
    },

    notifications(): Badge[] {
      return this.badges?.notifications ?? []
    },

    isBadgePresent(type: string): boolean {
      return this.notifications().some((badge) => badge.notification_type === type)
    },

    badgeCount(types: string | string[]): number {
      const wanted = new Set(Array.isArray(types) ? types : [types])
      return this.notifications().filter((badge) => wanted.has(badge.notification_type)).length
    },

    isJobBadgePresent(item: { id?: unknown } | null | undefined, type: string): boolean {
      const jobId = item?.id
      return this.notifications().some(
        (badge) => badge.notification_type === type && String(badge.job_id) === String(jobId),
      )
    },

    async resolveCurrentUserId(): Promise<string | null> {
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
